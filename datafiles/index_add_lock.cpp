#include "datafiles/index_add_lock.h"

#include <cerrno>

#include "datafiles/byte_locks.h"

namespace datafiles {
namespace {

// Below the byte a replacement's temporary holds, beyond every slot.
constexpr std::uint32_t addLockOffset = 0xFFFFFFFD;

}  // namespace

IndexAddLock::IndexAddLock(RecordFile& index)
    : index_(index), stream_(index.stream), replacements_(index.replacements) {
  if (index.open == 0) {
    refusal_ = sysio::Error{sysio::Operation::Lock, index.path, EBADF};
    return;
  }
  refusal_ = acquireLock(index.stream, addLockOffset, 1, sysio::LockKind::Exclusive).refusal;
}

IndexAddLock::~IndexAddLock() {
  if (granted() && index_.open == 1 && index_.stream == stream_ &&
      index_.replacements == replacements_)
    releaseLock(index_.stream, addLockOffset, 1);
}

}  // namespace datafiles

#include "streamutil/whole_file_lock.h"

#include "bbsdata/byte_locks.h"
#include "bbsdata/file_paths.h"

namespace streamutil {

WholeFileLock::WholeFileLock(sysio::Stream* stream, sysio::LockKind kind) : stream_(stream) {
  const std::int32_t length = bbsdata::fileLength(stream);
  // A file whose length cannot be told cannot be covered by the lock.
  if (length < 0) return;
  length_ = static_cast<std::uint32_t>(length);
  granted_ = static_cast<bool>(bbsdata::acquireLock(stream, 0, length_, kind));
}

WholeFileLock::~WholeFileLock() {
  if (granted_) bbsdata::releaseLock(stream_, 0, length_);
}

}  // namespace streamutil

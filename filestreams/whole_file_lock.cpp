#include "filestreams/whole_file_lock.h"

#include "datafiles/byte_locks.h"
#include "datafiles/file_paths.h"

namespace filestreams {

WholeFileLock::WholeFileLock(sysio::Stream* stream, sysio::LockKind kind) : stream_(stream) {
  const std::int32_t length = datafiles::fileLength(stream);
  // A file whose length cannot be told cannot be covered by the lock.
  if (length < 0) return;
  length_ = static_cast<std::uint32_t>(length);
  granted_ = static_cast<bool>(datafiles::acquireLock(stream, 0, length_, kind));
}

WholeFileLock::~WholeFileLock() {
  if (granted_) datafiles::releaseLock(stream_, 0, length_);
}

}  // namespace filestreams

#pragma once
// The lock of the locked text streams: the whole file, as long as it is when
// the call begins, for exactly one operation. Bytes that the operation appends
// lie beyond the region; an empty file is never locked.

#include <cstdint>

#include "sysio/lock.h"
#include "sysio/stream.h"

namespace filestreams {

class WholeFileLock {
 public:
  // Measures the file on every call, also when shareActive is clear, and waits
  // for the lock under the retry policy (none is taken when shareActive is
  // clear or the file is empty).
  WholeFileLock(sysio::Stream* stream, sysio::LockKind kind);
  ~WholeFileLock();
  WholeFileLock(const WholeFileLock&) = delete;
  WholeFileLock& operator=(const WholeFileLock&) = delete;

  // False when the lock was refused throughout the policy, or the length
  // could not be measured: the operation must then leave the stream alone.
  bool granted() const { return granted_; }

 private:
  sysio::Stream* stream_;
  std::uint32_t length_ = 0;
  bool granted_ = false;
};

// Runs operation under the whole-file lock; refused is the result when the
// lock is not granted.
template <typename Result, typename Operation>
Result underWholeFileLock(sysio::Stream* stream, sysio::LockKind kind, Result refused,
                          Operation operation) {
  const WholeFileLock lock(stream, kind);
  if (!lock.granted()) return refused;
  return operation();
}

}  // namespace filestreams

#pragma once
// Byte-range locks between processes. See posix/lock.cpp for how they map onto
// the host and why they behave like DOS handle locks. Threads: one thread per
// stream at a time, as for its transfers.

#include <cstdint>

#include "sysio/error.h"

namespace sysio {

struct Stream;

enum class LockKind { Shared, Exclusive };

// The answer to one lock attempt: granted, or why not, as a Lock on the DOS
// path the stream was opened by. The reason is EAGAIN while another open file
// holds overlapping bytes in a conflicting way, which waiting may mend; any
// other reason is the host refusing the lock for good.
struct LockAttempt {
  Error refusal;
  explicit operator bool() const { return !refusal; }
};

// One attempt, never waits. Refused without asking the host: a length of 0
// (EINVAL: the host would lock to the end of the file and beyond) and an
// exclusive lock on a stream not opened for writing (EBADF). Hold a lock for
// one transfer only: DOS nodes emulated on this machine fail their own reads
// of a region while it is held.
LockAttempt tryLock(Stream* stream, std::uint32_t offset, std::uint32_t length, LockKind kind);
// Releases the region; the result is not interesting to callers. A length of
// 0 releases nothing. The one lock call that is no fault point (fault.h): a
// lock count of the seam is a count of the locks asked for.
void unlock(Stream* stream, std::uint32_t offset, std::uint32_t length);

// The refusal of the stream's last lock attempt, for callers behind a
// transfer that answers with a count (EAGAIN when its last attempt was
// granted): the stream keeps it as it keeps its last transfer error.
Error lockRefusal(const Stream* stream);

}  // namespace sysio

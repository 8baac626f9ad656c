#pragma once
// Byte-range locks between processes. See posix/lock.cpp for how they map onto
// the host and why they behave like DOS handle locks. Threads: one thread per
// stream at a time; lastLockError is process-wide, so read it on the thread
// that made the refused call, before another lock call.

#include <cstdint>

#include "sysio/error.h"

namespace sysio {

struct Stream;

enum class LockKind { Shared, Exclusive };

// One attempt, never waits. False when another open file holds an overlapping
// conflicting lock, or the host refused (lastLockError tells which).
// Refused without asking the host: a length of 0 (EINVAL: the host would lock
// to the end of the file and beyond) and an exclusive lock on a stream not
// opened for writing (EBADF). Hold a lock for one transfer only: DOS nodes
// emulated on this machine fail their own reads of a region while it is held.
bool tryLock(Stream* stream, std::uint32_t offset, std::uint32_t length, LockKind kind);
// Releases the region; the result is not interesting to callers. A length of
// 0 releases nothing. The one lock call that is no fault point (fault.h): a
// lock count of the seam is a count of the locks asked for.
void unlock(Stream* stream, std::uint32_t offset, std::uint32_t length);

// The errno-style reason of the last refused tryLock (EAGAIN for a conflict).
int lastLockError();
// The same as an error of a Lock on the DOS path the stream was opened by
// (EAGAIN when no lock was refused since the last granted one).
Error lockRefusal(const Stream* stream);

}  // namespace sysio

// Byte-range locks on Windows.
//
// The host BBS was written for DOS, where a lock belongs to the file handle
// that took it: another handle, in this process or any other, is refused while
// the region is held, and closing some other handle of the same file leaves it
// alone. LockFileEx locks are DOS locks grown up: they belong to the handle
// too, so two opens in one process conflict and a close of another handle
// drops nothing. The question POSIX hosts must answer (process locks or
// open-file locks, see posix/lock.cpp) does not arise here.
//
// Unlike POSIX locks they are mandatory: while one handle holds a range,
// another handle's ReadFile or WriteFile into it fails (a shared lock stops
// writes, an exclusive one reads as well). Our own transfers never meet that.
// Every transfer of this system locks exactly the bytes it moves, for that
// transfer only, and takes its lock before it moves a byte, waiting while
// the lock is refused; so it reads or writes only bytes its own handle holds,
// and no other handle holds them meanwhile. A lock a moment too long would
// fail a node's own read instead, so every lock here covers one transfer
// and is released on every path. Reads are never served from a buffer filled
// under an earlier lock (see stream.h): a stale buffer would hand out another
// node's half-written record.
//
// Windows neither merges nor splits the regions of one handle: an unlock must
// name a region exactly as it was locked, and a handle's lock of one region
// is not lost when it unlocks a neighbouring one. Callers unlock what they
// locked, transfer by transfer.
//
// A lock attempt never waits here (LOCKFILE_FAIL_IMMEDIATELY); the retry
// policy decides how long to wait. A length of 0 is refused before the host
// sees it, as on POSIX, where it would lock to the end of the file and beyond:
// the callers treat it alike on every host. An exclusive lock is taken only
// through a handle opened for writing, as a DOS handle's write lock is,
// although Windows itself would grant it to a reader; a reader asks for a
// shared one.

#include <windows.h>

#include <cerrno>

#include "sysio/lock.h"
#include "sysio/windows/host_call.h"
#include "sysio/windows/stream_impl.h"

namespace sysio {
namespace {

OVERLAPPED regionAt(std::uint32_t offset) {
  OVERLAPPED at{};
  at.Offset = offset;
  return at;
}

}  // namespace

LockAttempt tryLock(Stream* s, std::uint32_t offset, std::uint32_t length, LockKind kind) {
  int reason = 0;
  if (length == 0 || (kind == LockKind::Exclusive && !s->writable)) {
    reason = length == 0 ? EINVAL : EBADF;
  } else {
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    OVERLAPPED at = regionAt(offset);
    reason = hostCall(Call::Lock, [&] {
      if (LockFileEx(s->handle, flags, 0, length, 0, &at)) return true;
      // A handle opened for overlapped use answers a conflict as pending
      // rather than waiting; ours never are, but a conflict is one reason.
      if (GetLastError() == ERROR_IO_PENDING) SetLastError(ERROR_LOCK_VIOLATION);
      return false;
    });
  }
  s->lockError = reason;
  if (reason == 0) return {};
  return {{Operation::Lock, s->givenPath, reason}};
}

void unlock(Stream* s, std::uint32_t offset, std::uint32_t length) {
  // A release is the one lock call that passes no fault point: no caller can
  // act on its failure (the lock then ends with the handle), and the seam's
  // lock counts stay those of the locks asked for.
  if (length == 0) return;
  OVERLAPPED at = regionAt(offset);
  UnlockFileEx(s->handle, 0, length, 0, &at);
}

Error lockRefusal(const Stream* s) {
  return {Operation::Lock, s->givenPath, s->lockError != 0 ? s->lockError : EAGAIN};
}

}  // namespace sysio

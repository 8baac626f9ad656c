// Byte-range locks on POSIX hosts.
//
// The host BBS was written for DOS, where a lock belongs to the file handle
// that took it: another handle, in this process or any other, is refused while
// the region is held, and closing some other handle of the same file leaves it
// alone. Classic POSIX record locks (fcntl F_SETLK) do not behave like that.
// They belong to the process: two descriptors of one file in one process never
// conflict, and closing *any* descriptor of the file silently drops every lock
// the process holds on it. A library that opens a file twice (the record
// handle, a copy, a reader) would lose its locks without noticing.
//
// Linux open-file-description locks (F_OFD_SETLK) belong to the open file, as
// DOS locks belong to the handle: two opens in one process conflict, a close of
// another descriptor drops nothing, and they conflict with classic locks taken
// by other programs. We use them, and fall back to classic locks only on a
// kernel without them (the same-process guarantees are then lost; the
// guarantees between processes, which are what the nodes rely on, remain).
//
// Both kinds are advisory: they exclude only programs that lock too. Every
// transfer of this system locks exactly the bytes it moves, and reads are never
// served from a buffer filled under an earlier lock (see stream.h): a stale
// buffer would hand out another node's half-written record.
//
// A lock attempt never waits here; the retry policy decides how long to wait.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sysio/fault.h"
#include "sysio/lock.h"
#include "sysio/posix/stream_impl.h"

namespace sysio {
namespace {

int lockError = 0;

#ifdef F_OFD_SETLK
bool useOfd = true;
#else
bool useOfd = false;
#endif

bool setLock(int fd, short type, std::uint32_t offset, std::uint32_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  for (;;) {
#ifdef F_OFD_SETLK
    if (useOfd) {
      fl.l_pid = 0;
      if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
      if (errno == EINVAL) {  // kernel without OFD locks: classic ones from now on
        useOfd = false;
        continue;
      }
      return false;
    }
#endif
    return ::fcntl(fd, F_SETLK, &fl) == 0;
  }
}

}  // namespace

bool tryLock(Stream* s, std::uint32_t offset, std::uint32_t length, LockKind kind) {
  if (const int e = injectedFault(Call::Lock)) {
    lockError = e;
    return false;
  }
  const short type = kind == LockKind::Shared ? F_RDLCK : F_WRLCK;
  if (setLock(s->fd, type, offset, length)) {
    lockError = 0;
    return true;
  }
  // A conflict is EAGAIN or EACCES depending on the kernel; say it one way.
  lockError = (errno == EACCES) ? EAGAIN : errno;
  return false;
}

void unlock(Stream* s, std::uint32_t offset, std::uint32_t length) {
  setLock(s->fd, F_UNLCK, offset, length);
}

int lastLockError() { return lockError; }

}  // namespace sysio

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
//
// The nodes may run in DOS emulators on this machine, or reach the files
// through Wine, Samba or NFS, and some of those peers take our locks harder
// than we do: dosemu2 makes every unlocked DOS read or write fail while any
// lock overlaps it, so a lock kept a moment too long fails a node's read.
// Every lock here therefore covers one transfer and is released on every
// path, and a length of 0 never reaches the host: to fcntl it means "to the
// end of the file and beyond", a lock past which no node could read. An
// exclusive lock is taken only through a descriptor opened for writing, as a
// DOS handle's write lock is; a reader asks for a shared one.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sysio/lock.h"
#include "sysio/posix/host_call.h"
#include "sysio/posix/lock_impl.h"
#include "sysio/posix/stream_impl.h"

namespace sysio {
namespace {

#ifdef F_OFD_SETLK
bool useOfd = true;
constexpr int ofdSetLock = F_OFD_SETLK;
constexpr int ofdGetLock = F_OFD_GETLK;
#else
bool useOfd = false;
constexpr int ofdSetLock = F_SETLK;
constexpr int ofdGetLock = F_GETLK;
#endif

// One lock call in its OFD form (ofd) while the kernel has it, else classic.
// 0, or -1 with errno set.
int lockCall(int fd, int classic, int ofd, struct flock& fl) {
  if (useOfd) {
    fl.l_pid = 0;
    if (::fcntl(fd, ofd, &fl) == 0) return 0;
    if (errno != EINVAL) return -1;
    useOfd = false;  // kernel without OFD locks: classic ones from now on
  }
  return ::fcntl(fd, classic, &fl);
}

struct flock regionOf(short type, off_t offset, off_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  return fl;
}

}  // namespace

int setRegionLock(int fd, short type, off_t offset, off_t length) {
  struct flock fl = regionOf(type, offset, length);
  return hostCall(Call::Lock, [&] { return lockCall(fd, F_SETLK, ofdSetLock, fl); });
}

int testRegionLock(int fd, struct flock& fl) {
  return hostCall(Call::Lock, [&] { return lockCall(fd, F_GETLK, ofdGetLock, fl); });
}

LockAttempt tryLock(Stream* s, std::uint32_t offset, std::uint32_t length, LockKind kind) {
  // Refused before the host sees them: to fcntl a length of 0 means to the
  // end of the file and beyond, and an exclusive lock is a writer's.
  int reason = 0;
  if (length == 0 || (kind == LockKind::Exclusive && !s->writable)) {
    reason = length == 0 ? EINVAL : EBADF;
  } else if (const int e = setRegionLock(s->fd, kind == LockKind::Shared ? F_RDLCK : F_WRLCK,
                                         offset, length)) {
    // A conflict is EAGAIN or EACCES depending on the kernel; say it one way.
    reason = e == EACCES ? EAGAIN : e;
  }
  s->lockError = reason;
  if (reason == 0) return {};
  return {{Operation::Lock, s->givenPath, reason}};
}

void unlock(Stream* s, std::uint32_t offset, std::uint32_t length) {
  // A length of 0 would release every lock of this open from offset on,
  // another transfer's and the share marker's among them. A release is the
  // one lock call that passes no fault point: no caller can act on its
  // failure (the lock then ends with the descriptor), and the seam's lock
  // counts stay those of the locks asked for.
  if (length == 0) return;
  struct flock fl = regionOf(F_UNLCK, static_cast<off_t>(offset), static_cast<off_t>(length));
  while (lockCall(s->fd, F_SETLK, ofdSetLock, fl) != 0 && errno == EINTR) {
  }
}

Error lockRefusal(const Stream* s) {
  return {Operation::Lock, s->givenPath, s->lockError != 0 ? s->lockError : EAGAIN};
}

}  // namespace sysio

// Streams on POSIX: the host's half of stream.h (see stream_core.h). A
// descriptor per stream, opened non-blocking so that no open waits on what
// is not a regular file; transfers are pread and pwrite at the stream's own
// position, so no seek ever moves a shared file offset.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sysio/posix/host_call.h"
#include "sysio/posix/share_marker.h"
#include "sysio/posix/stream_impl.h"

namespace sysio {
namespace {

int openFlags(const OpenMode& m) {
  const int access = !m.writable ? O_RDONLY : m.readable ? O_RDWR : O_WRONLY;
  return access | (m.creates ? O_CREAT : 0) | (m.exclusive ? O_EXCL : 0);
}

// The descriptor was opened non-blocking, so that a FIFO without a writer (or
// a reader) could not hold the open. A regular file gets its blocking mode
// back; anything else is refused: reading a FIFO or a terminal would wait for
// another program, and no node keeps its data there. 0, or the reason.
int keepRegularFile(int fd) {
  struct stat st {};
  if (const int e = hostCall(Call::Stat, [&] { return ::fstat(fd, &st); })) return e;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return notRegularFile;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return errno;
  return 0;
}

// What an open descriptor must pass before it becomes a stream: a regular
// file, the share convention of other programs, and only then the emptying
// that "w" asks for, so that a refused open leaves the file as it was.
// 0, or the reason.
int admitOpen(int fd, const OpenMode& m, Share share) {
  if (const int refusal = keepRegularFile(fd)) return refusal;
  if (const int refusal = joinShareConvention(fd, m.writable, share)) return refusal;
  if (!m.truncate) return 0;
  return hostCall(Call::Write, [&] { return ::ftruncate(fd, 0); });
}

}  // namespace

StreamCore& coreOf(Stream* s) { return *s; }
const StreamCore& coreOf(const Stream* s) { return *s; }

Stream* adoptDescriptor(int fd, const std::string& hostPath, bool readable, bool writable,
                        bool text) {
  auto* s = new Stream;
  s->fd = fd;
  registerStream(s, hostPath, readable, writable, text);
  return s;
}

int openHostStream(const std::string& path, const OpenMode& m, Share share, Stream*& opened) {
  int fd = -1;
  if (const int e = hostCall(Call::Open, fd, [&] {
        return ::open(path.c_str(), openFlags(m) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
      }))
    return e;
  if (const int refusal = admitOpen(fd, m, share)) {
    hostRelease([&] { return ::close(fd); });
    return refusal;
  }
  opened = adoptDescriptor(fd, path, m.readable, m.writable, m.text);
  return 0;
}

int closeHostStream(Stream* s) {
  const int fd = s->fd;
  int reason = hostRelease([&] { return ::close(fd); });
  // After EINTR the descriptor is gone all the same (see hostRelease).
  if (reason == EINTR) reason = 0;
  delete s;
  return reason;
}

int hostLength(Stream* s, std::int64_t& length) {
  struct stat st {};
  if (const int e = hostCall(Call::Stat, [&] { return ::fstat(s->fd, &st); })) return e;
  length = static_cast<std::int64_t>(st.st_size);
  return 0;
}

int readAt(Stream* s, void* buffer, std::size_t size, std::size_t& moved) {
  return hostTransfer(Call::Read, size, moved,
                      [&](std::size_t n) { return ::pread(s->fd, buffer, n, s->position); });
}

int writeAt(Stream* s, const void* buffer, std::size_t size, std::size_t& moved) {
  return hostTransfer(Call::Write, size, moved,
                      [&](std::size_t n) { return ::pwrite(s->fd, buffer, n, s->position); });
}

}  // namespace sysio

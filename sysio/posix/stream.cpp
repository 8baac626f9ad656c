#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "sysio/open_reasons.h"
#include "sysio/path_map.h"
#include "sysio/posix/host_call.h"
#include "sysio/posix/share_marker.h"
#include "sysio/posix/stream_impl.h"
#include "sysio/text_mode.h"

namespace sysio {
namespace {

// Every stream this process opened and has not closed, for the exit hook.
// Never destroyed, so that the exit hook finds it whenever it runs.
std::vector<Stream*>& registry() {
  static auto* streams = new std::vector<Stream*>;
  return *streams;
}

struct ModeFlags {
  int flags = 0;
  bool readable = false;
  bool writable = false;
  bool text = false;
  bool truncate = false;  // emptied only once the share convention lets it open
  bool valid = false;
};

ModeFlags parseMode(const char* mode) {
  ModeFlags m;
  const std::string s(mode == nullptr ? "" : mode);
  m.text = s.find('t') != std::string::npos;
  const bool plus = s.find('+') != std::string::npos;
  const bool exclusive = s.find('x') != std::string::npos;
  if (s.empty()) return m;
  switch (s[0]) {
    case 'r':
      m.flags = plus ? O_RDWR : O_RDONLY;
      m.readable = true;
      m.writable = plus;
      break;
    case 'w':
      if (plus) {
        // "w+b" of the record files creates a missing file and never empties
        // one that exists: another node may have created it a moment ago.
        m.flags = O_RDWR | O_CREAT | (exclusive ? O_EXCL : 0);
        m.readable = true;
      } else {
        m.flags = O_WRONLY | O_CREAT;
        m.truncate = true;
      }
      m.writable = true;
      break;
    default:
      return m;
  }
  m.valid = true;
  return m;
}

bool fail(Stream* s, int error) {
  s->failed = true;
  s->error = error;
  return false;
}

// One positioned host transfer through the fault seam. Returns bytes moved or -1.
ssize_t hostRead(Stream* s, void* buffer, std::size_t size) {
  return hostTransfer(Call::Read, size,
                      [&](std::size_t n) { return ::pread(s->fd, buffer, n, s->position); });
}

ssize_t hostWrite(Stream* s, const void* buffer, std::size_t size) {
  return hostTransfer(Call::Write, size,
                      [&](std::size_t n) { return ::pwrite(s->fd, buffer, n, s->position); });
}

// Reads raw bytes until size are in or the file ends; false on a host error.
bool readRaw(Stream* s, unsigned char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    const ssize_t n = hostRead(s, buffer + got, size - got);
    if (n < 0) return fail(s, errno);
    if (n == 0) {
      s->atEnd = true;
      break;
    }
    got += static_cast<std::size_t>(n);
    s->position += n;
  }
  return true;
}

bool writeRaw(Stream* s, const unsigned char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = hostWrite(s, buffer + done, size - done);
    if (n < 0) return fail(s, errno);
    if (n == 0) return fail(s, EIO);
    done += static_cast<std::size_t>(n);
    s->position += n;
  }
  return true;
}

// The descriptor was opened non-blocking, so that a FIFO without a writer (or
// a reader) could not hold the open. A regular file gets its blocking mode
// back; anything else is refused: reading a FIFO or a terminal would wait for
// another program, and no node keeps its data there. 0, or the reason.
int keepRegularFile(int fd) {
  struct stat st {};
  if (hostCall(Call::Stat, [&] { return ::fstat(fd, &st); }) != 0) return errno;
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
int admitOpen(int fd, const ModeFlags& m, Share share) {
  if (const int refusal = keepRegularFile(fd)) return refusal;
  if (const int refusal = joinShareConvention(fd, m.writable, share)) return refusal;
  if (!m.truncate) return 0;
  return hostCall(Call::Write, [&] { return ::ftruncate(fd, 0); }) == 0 ? 0 : errno;
}

}  // namespace

OpenStatus openStatusOf(int error) {
  if (isNotFoundError(error)) return OpenStatus::NotFound;
  return isLastingOpenError(error) ? OpenStatus::Refused : OpenStatus::Failed;
}

Stream* adoptDescriptor(int fd, const std::string& hostPath, bool readable, bool writable,
                        bool text) {
  auto* s = new Stream;
  s->fd = fd;
  s->hostPath = hostPath;
  s->readable = readable;
  s->writable = writable;
  s->text = text;
  registry().push_back(s);
  return s;
}

OpenResult openStream(const char* dosPath, const char* mode, Share share) {
  OpenResult result;
  const ModeFlags m = parseMode(mode);
  const Operation attempted = (m.flags & O_CREAT) != 0 ? Operation::Create : Operation::Open;
  if (!m.valid) {
    result.error = {attempted, dosPath, EINVAL};
    return result;
  }
  const std::string path = hostPath(dosPath);
  int fd = hostCall(Call::Open, [&] {
    return ::open(path.c_str(), m.flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  });
  if (fd >= 0) {
    if (const int refusal = admitOpen(fd, m, share)) {
      hostRelease([&] { return ::close(fd); });
      fd = -1;
      errno = refusal;
    }
  }
  if (fd < 0) {
    result.status = openStatusOf(errno);
    result.error = {attempted, dosPath, errno};
    return result;
  }
  result.stream = adoptDescriptor(fd, path, m.readable, m.writable, m.text);
  result.stream->givenPath = dosPath;
  result.status = OpenStatus::Opened;
  return result;
}

int closeStream(Stream* s) {
  if (s == nullptr) return -1;
  auto& streams = registry();
  streams.erase(std::remove(streams.begin(), streams.end(), s), streams.end());
  int status = s->failed && s->writable ? -1 : 0;
  const int fd = s->fd;
  if (hostRelease([&] { return ::close(fd); }) != 0 && errno != EINTR) status = -1;
  delete s;
  return status;
}

void closeAllStreams() {
  while (!registry().empty()) closeStream(registry().back());
}

std::size_t openStreamCount() { return registry().size(); }

std::int64_t tell(const Stream* s) { return s->position; }

bool seek(Stream* s, std::int64_t offset) {
  if (const int e = injectedFault(Call::Seek)) return fail(s, e);
  if (offset < 0) return fail(s, EINVAL);
  s->position = offset;
  s->atEnd = false;
  return true;
}

std::int64_t length(Stream* s) {
  struct stat st {};
  if (hostCall(Call::Stat, [&] { return ::fstat(s->fd, &st); }) != 0) {
    fail(s, errno);
    return -1;
  }
  return static_cast<std::int64_t>(st.st_size);
}

std::size_t read(Stream* s, void* buffer, std::size_t size) {
  if (!s->readable) {
    fail(s, EBADF);
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  if (s->text) return readText(s, out, size, readRaw);
  std::size_t got = 0;
  readRaw(s, out, size, got);
  return got;
}

std::size_t write(Stream* s, const void* buffer, std::size_t size) {
  if (!s->writable) {
    fail(s, EBADF);
    return 0;
  }
  const auto* in = static_cast<const unsigned char*>(buffer);
  if (s->text) {
    return writeText(in, size, [&](const unsigned char* bytes, std::size_t n) {
      return writeRaw(s, bytes, n);
    });
  }
  const std::int64_t start = s->position;
  writeRaw(s, in, size);
  return static_cast<std::size_t>(s->position - start);
}

int flush(Stream* s) { return s->failed && s->writable ? -1 : 0; }

int getChar(Stream* s) {
  unsigned char c;
  return read(s, &c, 1) == 1 ? c : -1;
}

int putChar(int c, Stream* s) {
  const auto byte = static_cast<unsigned char>(c);
  return write(s, &byte, 1) == 1 ? byte : -1;
}

char* getLine(char* buffer, int n, Stream* s) {
  if (n <= 0) return nullptr;
  int i = 0;
  while (i < n - 1) {
    const int c = getChar(s);
    if (c < 0) break;
    buffer[i++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (i == 0 && n > 1) return nullptr;
  if (s->failed) return nullptr;
  buffer[i] = '\0';
  return buffer;
}

bool atEnd(const Stream* s) { return s->atEnd; }
bool failed(const Stream* s) { return s->failed; }

Error streamError(const Stream* s, Operation attempted) {
  return {attempted, s->givenPath, s->error != 0 ? s->error : EIO};
}
void clearError(Stream* s) {
  s->failed = false;
  s->error = 0;
  s->atEnd = false;
}
const std::string& hostPathOf(const Stream* s) { return s->hostPath; }

}  // namespace sysio

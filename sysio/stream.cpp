// The streams' host-neutral half (see stream_core.h): every host moves bytes
// through one positioned transfer, and the rest of stream.h holds the same
// way on top of it.

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "sysio/fault.h"
#include "sysio/internal/open_reasons.h"
#include "sysio/internal/stream_core.h"
#include "sysio/internal/text_mode.h"
#include "sysio/path_map.h"

namespace sysio {
namespace {

// Every stream this process opened and has not closed, for the exit hook.
// Never destroyed, so that the exit hook finds it whenever it runs.
std::vector<Stream*>& registry() {
  static auto* streams = new std::vector<Stream*>;
  return *streams;
}

// Records the latest failure over an earlier one and returns false, so that a caller can fail and
// return in one statement.
bool fail(StreamCore& c, int error) {
  c.failed = true;
  c.error = error;
  return false;
}

// Reads raw bytes until size are in or the file ends; false on a host error.
bool readRaw(Stream* s, unsigned char* buffer, std::size_t size, std::size_t& got) {
  StreamCore& c = coreOf(s);
  got = 0;
  while (got < size) {
    std::size_t n = 0;
    // readAt transfers at c.position, so the position has to move on with each piece: for 10 bytes
    // arriving as 6 and 4, the second call starts 6 further on. Bytes that came before an error
    // stay counted in got.
    if (const int e = readAt(s, buffer + got, size - got, n)) return fail(c, e);
    if (n == 0) {
      c.atEnd = true;
      break;
    }
    got += n;
    c.position += static_cast<std::int64_t>(n);
  }
  return true;
}

bool writeRaw(Stream* s, const unsigned char* buffer, std::size_t size) {
  StreamCore& c = coreOf(s);
  std::size_t done = 0;
  while (done < size) {
    std::size_t n = 0;
    if (const int e = writeAt(s, buffer + done, size - done, n)) return fail(c, e);
    // A transfer that moves nothing and gives no reason would repeat this loop for ever, so it
    // counts as an I/O error.
    if (n == 0) return fail(c, EIO);
    done += n;
    c.position += static_cast<std::int64_t>(n);
  }
  return true;
}

}  // namespace

OpenMode parseOpenMode(const char* mode) {
  OpenMode m;
  const std::string s(mode == nullptr ? "" : mode);
  m.text = s.find('t') != std::string::npos;
  const bool plus = s.find('+') != std::string::npos;
  if (s.empty()) return m;
  switch (s[0]) {
    case 'r':
      m.readable = true;
      m.writable = plus;
      break;
    case 'w':
      // "w+b" of the record files creates a missing file and never empties
      // one that exists: another node may have created it a moment ago.
      m.readable = plus;
      m.writable = true;
      m.creates = true;
      m.exclusive = plus && s.find('x') != std::string::npos;
      m.truncate = !plus;
      break;
    default:
      return m;
  }
  m.valid = true;
  return m;
}

OpenStatus openStatusOf(int error) {
  if (isNotFoundError(error)) return OpenStatus::NotFound;
  return isLastingOpenError(error) ? OpenStatus::Refused : OpenStatus::Failed;
}

void registerStream(Stream* s, const std::string& hostPath, bool readable, bool writable,
                    bool text) {
  StreamCore& c = coreOf(s);
  c.hostPath = hostPath;
  c.readable = readable;
  c.writable = writable;
  c.text = text;
  registry().push_back(s);
}

OpenResult openStream(const char* dosPath, const char* mode, Share share) {
  OpenResult result;
  const OpenMode m = parseOpenMode(mode);
  const Operation attempted = m.creates ? Operation::Create : Operation::Open;
  if (!m.valid) {
    result.error = {attempted, dosPath, EINVAL};
    return result;
  }
  Stream* opened = nullptr;
  // The host's open has already registered the stream when it returns 0; it was given only the
  // mapped path, so the DOS path for later errors is added below.
  if (const int reason = openHostStream(hostPath(dosPath), m, share, opened)) {
    result.status = openStatusOf(reason);
    result.error = {attempted, dosPath, reason};
    return result;
  }
  coreOf(opened).givenPath = dosPath;
  result.stream = opened;
  result.status = OpenStatus::Opened;
  return result;
}

Error closeStream(Stream* s) {
  if (s == nullptr) return {Operation::Close, "", EBADF};
  auto& streams = registry();
  streams.erase(std::remove(streams.begin(), streams.end(), s), streams.end());
  const StreamCore& c = coreOf(s);
  Error error{Operation::Write, c.givenPath, 0};
  if (c.failed && c.writable) error.reason = c.error != 0 ? c.error : EIO;
  const int closed = closeHostStream(s);  // frees s: c is gone from here on
  if (!error) error = {Operation::Close, error.path, closed};
  return error;
}

// The loop ends because closeStream takes the stream out of the registry even when the host's
// close fails; the stream registered last goes first.
void closeAllStreams() {
  while (!registry().empty()) closeStream(registry().back());
}

std::size_t openStreamCount() { return registry().size(); }

std::int64_t tell(const Stream* s) { return coreOf(s).position; }

bool seek(Stream* s, std::int64_t offset) {
  StreamCore& c = coreOf(s);
  if (const int e = injectedFault(Call::Seek)) return fail(c, e);
  if (offset < 0) return fail(c, EINVAL);
  // An offset past the end is accepted here without asking the host. A failed seek leaves the
  // position as it was, and sawCtrlZ is not reset by a good one.
  c.position = offset;
  c.atEnd = false;
  return true;
}

std::int64_t length(Stream* s) {
  std::int64_t size = -1;
  if (const int e = hostLength(s, size)) {
    fail(coreOf(s), e);
    return -1;
  }
  return size;
}

std::size_t read(Stream* s, void* buffer, std::size_t size) {
  StreamCore& c = coreOf(s);
  if (!c.readable) {
    fail(c, EBADF);
    return 0;
  }
  auto* out = static_cast<unsigned char*>(buffer);
  if (c.text) {
    return readText(&c, out, size,
                    [s](StreamCore*, unsigned char* raw, std::size_t n, std::size_t& got) {
                      return readRaw(s, raw, n, got);
                    });
  }
  std::size_t got = 0;
  readRaw(s, out, size, got);
  return got;
}

std::size_t write(Stream* s, const void* buffer, std::size_t size) {
  StreamCore& c = coreOf(s);
  if (!c.writable) {
    fail(c, EBADF);
    return 0;
  }
  const auto* in = static_cast<const unsigned char*>(buffer);
  if (c.text) {
    return writeText(
        in, size, [s](const unsigned char* bytes, std::size_t n) { return writeRaw(s, bytes, n); });
  }
  const std::int64_t start = c.position;
  writeRaw(s, in, size);
  return static_cast<std::size_t>(c.position - start);
}

int flush(Stream* s) {
  const StreamCore& c = coreOf(s);
  return c.failed && c.writable ? -1 : 0;
}

int getChar(Stream* s) {
  unsigned char c;
  // An unsigned byte widens to 0..255, so a byte 255 cannot be taken for the -1 of the end.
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
  // With n of 1 there is room for the NUL alone: nothing is read, and the empty line is not taken
  // for the end of the stream.
  if (i == 0 && n > 1) return nullptr;
  // The flag outlasts the call that set it, so an error from before this line gives nullptr as
  // well until clearError.
  if (coreOf(s).failed) return nullptr;
  buffer[i] = '\0';
  return buffer;
}

bool atEnd(const Stream* s) { return coreOf(s).atEnd; }
bool failed(const Stream* s) { return coreOf(s).failed; }

Error streamError(const Stream* s, Operation attempted) {
  const StreamCore& c = coreOf(s);
  return {attempted, c.givenPath, c.error != 0 ? c.error : EIO};
}

void clearError(Stream* s) {
  StreamCore& c = coreOf(s);
  c.failed = false;
  c.error = 0;
  c.atEnd = false;
}

const std::string& hostPathOf(const Stream* s) { return coreOf(s).hostPath; }

}  // namespace sysio

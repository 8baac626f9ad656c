// Streams on Windows (see stream.h for the contract, which holds as on POSIX).
//
// Share modes are the host's own here, enforced by CreateFileW for every
// program, not a convention only some keep. Deny-none shares reading, writing
// and delete: deny-none denies nothing, so a writer that replaces a file
// whole (a temporary renamed over it, replacement.h) never waits for one of
// our readers, as on POSIX where nothing can stop a rename. Deny-write shares
// reading only: another open asking for write access, or to rename or delete
// the file, fails with a sharing violation while it is held, and it cannot
// open itself while another open holds write access. A sharing violation is
// a passing reason (the retry policy waits on it, with its notice).
//
// Transfers are positioned through an OVERLAPPED offset on a synchronous
// handle: one host call per transfer, no file pointer moved by a seek, and no
// C runtime between us and the file, whose text mode is not ours.

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "sysio/open_reasons.h"
#include "sysio/path_map.h"
#include "sysio/text_mode.h"
#include "sysio/windows/host_call.h"
#include "sysio/windows/stream_impl.h"
#include "sysio/windows/wide_path.h"

namespace sysio {
namespace {

// Every stream this process opened and has not closed, for the exit hook.
// Never destroyed, so that the exit hook finds it whenever it runs.
std::vector<Stream*>& registry() {
  static auto* streams = new std::vector<Stream*>;
  return *streams;
}

struct ModeFlags {
  DWORD access = 0;
  DWORD disposition = 0;
  bool readable = false;
  bool writable = false;
  bool text = false;
  bool truncate = false;  // emptied only once the open has passed its share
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
      m.disposition = OPEN_EXISTING;
      m.readable = true;
      m.writable = plus;
      break;
    case 'w':
      if (plus) {
        // "w+b" of the record files creates a missing file and never empties
        // one that exists: another node may have created it a moment ago.
        m.disposition = exclusive ? CREATE_NEW : OPEN_ALWAYS;
        m.readable = true;
      } else {
        // Not CREATE_ALWAYS: it would empty the file before we have looked at
        // what it is, and take a hidden or system file's attributes away.
        m.disposition = OPEN_ALWAYS;
        m.truncate = true;
      }
      m.writable = true;
      break;
    default:
      return m;
  }
  // Attributes read on every stream: the length and the time of a write-only
  // one too. They are no access that a share mode denies.
  m.access = FILE_READ_ATTRIBUTES | (m.readable ? GENERIC_READ : 0) |
             (m.writable ? GENERIC_WRITE : 0);
  m.valid = true;
  return m;
}

DWORD shareOf(Share share) {
  return share == Share::DenyWrite ? FILE_SHARE_READ
                                   : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
}

bool fail(Stream* s, int error) {
  s->failed = true;
  s->error = error;
  return false;
}

OVERLAPPED at(std::int64_t position) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position));
  o.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
  return o;
}

// One positioned host transfer through the fault seam. 0, or the reason.
int hostRead(Stream* s, void* buffer, std::size_t size, std::size_t& got) {
  return hostTransfer(Call::Read, size, got, [&](DWORD n, DWORD& moved) {
    OVERLAPPED o = at(s->position);
    if (ReadFile(s->handle, buffer, n, &moved, &o)) return true;
    // A read at or past the end, given an offset, fails so even on a
    // synchronous handle: it is the end, not an error.
    moved = 0;
    return GetLastError() == ERROR_HANDLE_EOF;
  });
}

int hostWrite(Stream* s, const void* buffer, std::size_t size, std::size_t& put) {
  return hostTransfer(Call::Write, size, put, [&](DWORD n, DWORD& moved) {
    OVERLAPPED o = at(s->position);
    return WriteFile(s->handle, buffer, n, &moved, &o) != 0;
  });
}

// Reads raw bytes until size are in or the file ends; false on a host error.
bool readRaw(Stream* s, unsigned char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    std::size_t n = 0;
    if (const int e = hostRead(s, buffer + got, size - got, n)) return fail(s, e);
    if (n == 0) {
      s->atEnd = true;
      break;
    }
    got += n;
    s->position += static_cast<std::int64_t>(n);
  }
  return true;
}

bool writeRaw(Stream* s, const unsigned char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    std::size_t n = 0;
    if (const int e = hostWrite(s, buffer + done, size - done, n)) return fail(s, e);
    if (n == 0) return fail(s, EIO);
    done += n;
    s->position += static_cast<std::int64_t>(n);
  }
  return true;
}

// An open refused as access denied may have named a directory, which
// CreateFileW opens only with backup semantics we do not ask for.
int reasonOfRefusedOpen(int reason, const std::wstring& wide) {
  if (reason != EACCES) return reason;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  hostCall(Call::Stat, [&] {
    attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES;
  });
  const bool directory =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return directory ? EISDIR : reason;
}

// Only a file on a disk is a regular file: NUL, CON, COM1 and a pipe's client
// end all open, and reading any of them waits for another program or reads
// nothing a node keeps. Opening one never waits. 0, or the reason.
int keepRegularFile(HANDLE h) {
  DWORD type = FILE_TYPE_UNKNOWN;
  if (const int e = hostCall(Call::Stat, [&] {
        SetLastError(NO_ERROR);
        type = GetFileType(h);
        return type != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
      }))
    return e;
  return type == FILE_TYPE_DISK ? 0 : notRegularFile;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// "\\.\", "\\?\" and "\??\" take a path past the file system's rules, to a
// volume or a disk ("\\.\C:", "\\.\PhysicalDrive0"), which the host calls a
// file on a disk too. No DOS path is spelled so: refused before the open.
bool isHostNamespace(const std::string& path) {
  if (path.size() < 4 || !isSeparator(path[0]) || !isSeparator(path[3])) return false;
  const bool device = isSeparator(path[1]) && (path[2] == '.' || path[2] == '?');
  return device || (path[1] == '?' && path[2] == '?');
}

// What an open handle must pass before it becomes a stream: a regular file,
// and only then the emptying that "w" asks for, so that a refused open leaves
// the file as it was. The share mode has been passed already. 0, or the reason.
int admitOpen(HANDLE h, const ModeFlags& m) {
  if (const int refusal = keepRegularFile(h)) return refusal;
  if (!m.truncate) return 0;
  return hostCall(Call::Write, [&] {
    FILE_END_OF_FILE_INFO end{};
    return SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) != 0;
  });
}

}  // namespace

OpenStatus openStatusOf(int error) {
  if (isNotFoundError(error)) return OpenStatus::NotFound;
  return isLastingOpenError(error) ? OpenStatus::Refused : OpenStatus::Failed;
}

Stream* adoptHandle(void* handle, const std::string& hostPath, bool readable, bool writable,
                    bool text) {
  auto* s = new Stream;
  s->handle = handle;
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
  const bool creates = m.disposition == OPEN_ALWAYS || m.disposition == CREATE_NEW;
  const Operation attempted = creates ? Operation::Create : Operation::Open;
  if (!m.valid) {
    result.error = {attempted, dosPath, EINVAL};
    return result;
  }
  const std::string path = hostPath(dosPath);
  const std::wstring wide = widePath(path);
  HANDLE h = INVALID_HANDLE_VALUE;
  int reason = isHostNamespace(path) ? notRegularFile : hostCall(Call::Open, [&] {
    h = CreateFileW(wide.c_str(), m.access, shareOf(share), nullptr, m.disposition,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    return h != INVALID_HANDLE_VALUE;
  });
  if (h == INVALID_HANDLE_VALUE) {
    reason = reasonOfRefusedOpen(reason, wide);
  } else if ((reason = admitOpen(h, m)) != 0) {
    hostRelease([&] { return CloseHandle(h) != 0; });
  }
  if (reason != 0) {
    result.status = openStatusOf(reason);
    result.error = {attempted, dosPath, reason};
    return result;
  }
  result.stream = adoptHandle(h, path, m.readable, m.writable, m.text);
  result.stream->givenPath = dosPath;
  result.status = OpenStatus::Opened;
  return result;
}

int closeStream(Stream* s) {
  if (s == nullptr) return -1;
  auto& streams = registry();
  streams.erase(std::remove(streams.begin(), streams.end(), s), streams.end());
  int status = s->failed && s->writable ? -1 : 0;
  const HANDLE h = s->handle;
  if (hostRelease([&] { return CloseHandle(h) != 0; }) != 0) status = -1;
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
  LARGE_INTEGER size{};
  if (const int e = hostCall(Call::Stat, [&] { return GetFileSizeEx(s->handle, &size) != 0; })) {
    fail(s, e);
    return -1;
  }
  return static_cast<std::int64_t>(size.QuadPart);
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

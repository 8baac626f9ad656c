// Streams on Windows: the host's half of stream.h (see stream_core.h; the
// contract holds as on POSIX).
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

#include <cerrno>

#include "sysio/windows/host_call.h"
#include "sysio/windows/stream_impl.h"
#include "sysio/windows/wide_path.h"

namespace sysio {
namespace {

// Attributes are read on every stream: the length and the time of a
// write-only one too. They are no access that a share mode denies.
DWORD accessOf(const OpenMode& m) {
  return FILE_READ_ATTRIBUTES | (m.readable ? GENERIC_READ : 0) | (m.writable ? GENERIC_WRITE : 0);
}

// Not CREATE_ALWAYS for "w": it would empty the file before we have looked at
// what it is, and take a hidden or system file's attributes away.
DWORD dispositionOf(const OpenMode& m) {
  if (!m.creates) return OPEN_EXISTING;
  return m.exclusive ? CREATE_NEW : OPEN_ALWAYS;
}

DWORD shareOf(Share share) {
  return share == Share::DenyWrite ? FILE_SHARE_READ
                                   : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
}

OVERLAPPED at(std::int64_t position) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position));
  o.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
  return o;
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

// What an open handle must pass before it becomes a stream: a regular file,
// and only then the emptying that "w" asks for, so that a refused open leaves
// the file as it was. The share mode has been passed already. 0, or the reason.
int admitOpen(HANDLE h, const OpenMode& m) {
  if (const int refusal = keepRegularFile(h)) return refusal;
  if (!m.truncate) return 0;
  return hostCall(Call::Write, [&] {
    FILE_END_OF_FILE_INFO end{};
    return SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) != 0;
  });
}

}  // namespace

StreamCore& coreOf(Stream* s) { return *s; }
const StreamCore& coreOf(const Stream* s) { return *s; }

Stream* adoptHandle(void* handle, const std::string& hostPath, bool readable, bool writable,
                    bool text) {
  auto* s = new Stream;
  s->handle = handle;
  registerStream(s, hostPath, readable, writable, text);
  return s;
}

int openHostStream(const std::string& path, const OpenMode& m, Share share, Stream*& opened) {
  // A device or a volume counts as a file on a disk to the host: refused
  // before the host sees it (see wide_path.h).
  if (namesDeviceNamespace(path)) return notRegularFile;
  const std::wstring wide = widePath(path);
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const int reason = hostCall(Call::Open, [&] {
        h = CreateFileW(wide.c_str(), accessOf(m), shareOf(share), nullptr, dispositionOf(m),
                        FILE_ATTRIBUTE_NORMAL, nullptr);
        return h != INVALID_HANDLE_VALUE;
      }))
    return reasonOfRefusedOpen(reason, wide);
  if (const int refusal = admitOpen(h, m)) {
    hostRelease([&] { return CloseHandle(h) != 0; });
    return refusal;
  }
  opened = adoptHandle(h, path, m.readable, m.writable, m.text);
  return 0;
}

int closeHostStream(Stream* s) {
  const HANDLE h = s->handle;
  const int reason = hostRelease([&] { return CloseHandle(h) != 0; });
  delete s;
  return reason;
}

int hostLength(Stream* s, std::int64_t& length) {
  LARGE_INTEGER size{};
  if (const int e = hostCall(Call::Stat, [&] { return GetFileSizeEx(s->handle, &size) != 0; }))
    return e;
  length = static_cast<std::int64_t>(size.QuadPart);
  return 0;
}

int readAt(Stream* s, void* buffer, std::size_t size, std::size_t& moved) {
  return hostTransfer(Call::Read, size, moved, [&](DWORD n, DWORD& got) {
    OVERLAPPED o = at(s->position);
    if (ReadFile(s->handle, buffer, n, &got, &o)) return true;
    // A read at or past the end, given an offset, fails so even on a
    // synchronous handle: it is the end, not an error.
    got = 0;
    return GetLastError() == ERROR_HANDLE_EOF;
  });
}

int writeAt(Stream* s, const void* buffer, std::size_t size, std::size_t& moved) {
  return hostTransfer(Call::Write, size, moved, [&](DWORD n, DWORD& got) {
    OVERLAPPED o = at(s->position);
    return WriteFile(s->handle, buffer, n, &got, &o) != 0;
  });
}

}  // namespace sysio

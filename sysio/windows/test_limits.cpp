// The Windows twin of posix/test_limits.cpp. Windows has no limit on the size
// of the files a process writes (a job object bounds memory and time, not a
// file), so limitFileSize refuses. No Windows process passes a file's
// permissions without asking for backup semantics, which sysio never does:
// an administrator meets a read-only file as anyone does, so there is no
// root to become nobody from, and runningAsRoot is false. dropPrivileges
// then only tells whether permissions bind this process, by asking a
// read-only file for a write open: under Wine run by root they do not (Wine
// leaves the check to the Unix open, which root passes), and a Windows
// process cannot change that.

#include <windows.h>

#include "sysio/test_limits.h"

namespace sysio::test {
namespace {

bool readOnlyBinds() {
  wchar_t dir[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  if (n == 0 || n > MAX_PATH || GetTempFileNameW(dir, L"ro", 0, name) == 0) return false;
  bool refused = false;
  if (SetFileAttributesW(name, FILE_ATTRIBUTE_READONLY) != 0) {
    const HANDLE h = CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    refused = h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    SetFileAttributesW(name, FILE_ATTRIBUTE_NORMAL);
  }
  DeleteFileW(name);
  return refused;
}

}  // namespace

bool limitFileSize(std::uint64_t) { return false; }

bool dropPrivileges() { return readOnlyBinds(); }

bool runningAsRoot() { return false; }

}  // namespace sysio::test

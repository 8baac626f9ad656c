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

#include "sysio/testing/test_limits.h"
#include "sysio/windows/scratch_file.h"

namespace sysio::test {
namespace {

bool readOnlyBinds() {
  const ScratchFile probe;
  if (probe.path().empty()) return false;
  if (SetFileAttributesW(probe.path().c_str(), FILE_ATTRIBUTE_READONLY) == 0) return false;
  const HANDLE h =
      CreateFileW(probe.path().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  const bool refused = h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED;
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return refused;
}

}  // namespace

bool limitFileSize(std::uint64_t) { return false; }

bool dropPrivileges() { return readOnlyBinds(); }

bool runningAsRoot() { return false; }

}  // namespace sysio::test

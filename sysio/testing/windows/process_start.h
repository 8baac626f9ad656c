#pragma once
// What the Windows test facilities share for starting programs: a handle
// closed when it goes, and a command line that a child's C runtime splits
// back into the arguments it was made of.

#include <windows.h>

#include <string>
#include <vector>

namespace sysio::test {

// Closes what it holds when it goes, so that an early return leaks nothing.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// The arguments (UTF-8) as one command line for CreateProcessW.
std::wstring commandLineOf(const std::vector<std::string>& argv);

}  // namespace sysio::test

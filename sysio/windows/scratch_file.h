#pragma once
// A file of the test support's own in the temporary directory, for asking
// the host how it behaves (whether a read-only file binds this process,
// whether locks bind another handle's transfers) rather than guessing it
// from the host's name. Removed when it goes, read-only or not.
// Threads: any; each is its own file.

#include <windows.h>

#include <string>

namespace sysio::test {

class ScratchFile {
 public:
  ScratchFile() {
    wchar_t dir[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
    if (n != 0 && n <= MAX_PATH && GetTempFileNameW(dir, L"tvp", 0, name) != 0) path_ = name;
  }
  ~ScratchFile() {
    if (path_.empty()) return;
    SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(path_.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Empty when no file could be made.
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

}  // namespace sysio::test

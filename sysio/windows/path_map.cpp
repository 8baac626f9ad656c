// Paths on Windows (see path_map.h for the contract). A DOS path is already a
// host path here: drive letters and backslashes are the host's own, and the
// file system finds a name in any letter case itself, so hostPath changes
// nothing and the drive map, which stands for an emulator's drives on POSIX,
// is not consulted. The 80-character limit is the data layer's. What is left
// to decide is the spelling of a file that an open creates (spellingForOpen),
// for which the components of a path are looked up one by one.

#include <windows.h>

#include <cerrno>
#include <string>
#include <unordered_map>

#include "sysio/path_map.h"
#include "sysio/windows/host_call.h"
#include "sysio/windows/wide_path.h"

namespace sysio {
namespace {

// The names of the live DirectoryMemo, if one lives: each directory found,
// by its path, for itself.
std::unordered_map<std::string, std::string>* directoryMemo = nullptr;

bool entryExists(const std::string& path) {
  const std::wstring wide = widePath(path);
  return hostCall(Call::Stat,
                  [&] { return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES; }) == 0;
}

// A directory on the way to a path's last component, taken from the memo
// while one lives.
bool directoryExists(const std::string& path) {
  if (directoryMemo == nullptr) return entryExists(path);
  if (directoryMemo->contains(path)) return true;
  if (!entryExists(path)) return false;
  directoryMemo->emplace(path, path);
  return true;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Where the components of path start that the host can look up one by one:
// after a drive ("C:", "C:\"), a root, or the server and share of a UNC name.
std::size_t firstComponent(const std::string& path) {
  std::size_t i = 0;
  if (path.size() >= 2 && path[1] == ':') i = 2;
  if (i == 0 && path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1])) {
    int names = 0;  // server and share
    for (i = 2; i < path.size() && names < 2; ++i)
      if (isSeparator(path[i])) ++names;
    return i;
  }
  while (i < path.size() && isSeparator(path[i])) ++i;
  return i;
}

// The offset of the first component of path that the host does not have;
// npos when it has them all.
std::size_t missingAt(const std::string& path) {
  for (std::size_t i = firstComponent(path); i < path.size();) {
    std::size_t end = i;
    while (end < path.size() && !isSeparator(path[end])) ++end;
    const std::string part = path.substr(i, end - i);
    if (!part.empty() && part != "." && part != "..") {
      const std::string prefix = path.substr(0, end);
      if (!(end < path.size() ? directoryExists(prefix) : entryExists(prefix))) return i;
    }
    i = end + 1;
  }
  return std::string::npos;
}

}  // namespace

DirectoryMemo::DirectoryMemo() { directoryMemo = &names_; }

DirectoryMemo::~DirectoryMemo() { directoryMemo = nullptr; }

std::string hostPath(const char* dosPath) { return dosPath == nullptr ? "" : dosPath; }

std::string spellingForOpen(const char* given, const char* stored) {
  const std::string spelled(given == nullptr ? "" : given);
  const std::string kept(stored == nullptr ? "" : stored);
  if (kept.size() != spelled.size()) return spelled;
  const std::size_t missing = missingAt(spelled);
  if (missing == std::string::npos) return spelled;
  return spelled.substr(0, missing) + kept.substr(missing);
}

bool pathExists(const char* dosPath) { return entryExists(hostPath(dosPath)); }

// ENOTDIR is ERROR_DIRECTORY (host_reason.cpp): a file where the path wanted
// a directory, as on POSIX.
std::string unmappedDriveNote(const char*) { return {}; }

bool isNotFoundError(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace sysio

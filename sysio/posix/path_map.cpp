#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <unordered_map>
#include <vector>

#include "sysio/drive_map.h"
#include "sysio/path_map.h"
#include "sysio/posix/directory_scan.h"
#include "sysio/posix/host_call.h"

namespace sysio {
namespace {

char foldLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalFolded(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (foldLetter(a[i]) != foldLetter(b[i])) return false;
  return i == a.size() && b[i] == '\0';
}

// The names of the live DirectoryMemo, if one lives.
std::unordered_map<std::string, std::string>* directoryMemo = nullptr;

bool entryExists(const std::string& path) {
  struct stat st {};
  return hostCall(Call::Stat, [&] { return ::lstat(path.c_str(), &st); }) == 0;
}

// The entry of dir that equals name with A-Z folded, first in byte order;
// empty when there is none or the directory cannot be read (a read that
// fails part-way ends the search with what was seen).
std::string findFolded(const std::string& dir, const std::string& name) {
  std::string best;
  forEachDirectoryEntry(dir.empty() ? "." : dir, [&](const char* entry) {
    if (equalFolded(name, entry) && (best.empty() || best.compare(entry) > 0)) best = entry;
  });
  return best;
}

// The host name of part in dir ("" for the current directory): part itself
// when the host has it, else the first entry equal to it folded; empty when
// there is neither.
std::string lookUpEntry(const std::string& dir, const std::string& part) {
  return entryExists(dir + part) ? part : findFolded(dir, part);
}

// The same for a directory on the way to a path's last component, taken from
// the memo while one lives.
std::string lookUpDirectory(const std::string& dir, const std::string& part) {
  if (directoryMemo == nullptr) return lookUpEntry(dir, part);
  const std::string key = dir + part;
  if (const auto it = directoryMemo->find(key); it != directoryMemo->end()) return it->second;
  std::string name = lookUpEntry(dir, part);
  if (!name.empty()) directoryMemo->emplace(key, name);
  return name;
}

// The host path of a DOS path, and where (as an offset into the DOS path) the
// first component starts that the host does not have; npos when it has them all.
struct Mapping {
  std::string host;
  std::size_t missingAt = std::string::npos;
};

// out, a host path that ends in '/' or in a component, without its last
// component, but never shorter than root; it then ends in '/'.
void climbWithin(std::string& out, std::size_t root) {
  if (out.size() > root && out.back() == '/') out.pop_back();
  while (out.size() > root && out.back() != '/') out.pop_back();
}

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

Mapping mapPath(const char* dosPath) {
  std::string p(dosPath == nullptr ? "" : dosPath);
  for (char& c : p)
    if (c == '\\') c = '/';
  Mapping m;
  std::string& out = m.host;
  std::size_t drive = 0;  // the length of a drive prefix dropped from p
  // The length of out that stands for a mapped drive's root; npos without one.
  std::size_t root = std::string::npos;
  if (p.size() >= 2 && p[1] == ':' && isDriveLetter(p[0])) {
    // A mapped drive stands for its directory, and a drive-relative "C:NAME"
    // is taken from there too: the emulator starts each drive at its root.
    if (const std::string* directory = mappedDrive(p[0])) {
      out = *directory;
      if (out.back() != '/') out += '/';
      root = out.size();
    }
    p.erase(0, 2);
    drive = 2;
  }
  // The length of out before the first component the host does not have.
  std::size_t missingFrom = std::string::npos;
  std::size_t i = 0;
  if (!p.empty() && p[0] == '/') {
    if (out.empty()) out = "/";
    i = 1;
  }
  bool lookUp = true;  // once a component is missing, nothing below it can be found
  while (i <= p.size()) {
    std::size_t end = p.find('/', i);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(i, end - i);
    if (part == ".." && root != std::string::npos) {
      // On DOS C:\.. is C:\, and ".." takes away the component before it by
      // name: never a step out of the directory that stands for the drive.
      climbWithin(out, root);
      if (out.size() <= missingFrom) {
        lookUp = true;
        m.missingAt = missingFrom = std::string::npos;
      }
    } else if (!part.empty()) {
      std::string name = part;
      if (lookUp && part != "." && part != "..") {
        const std::string found =
            end < p.size() ? lookUpDirectory(out, part) : lookUpEntry(out, part);
        if (found.empty()) {
          lookUp = false;
          m.missingAt = drive + i;
          missingFrom = out.size();
        } else {
          name = found;
        }
      }
      out += name;
      if (end < p.size()) out += '/';
    } else if (end < p.size() && !out.empty() && out.back() != '/') {
      out += '/';
    }
    i = end + 1;
  }
  return m;
}

}  // namespace

DirectoryMemo::DirectoryMemo() { directoryMemo = &names_; }

DirectoryMemo::~DirectoryMemo() { directoryMemo = nullptr; }

std::string hostPath(const char* dosPath) { return mapPath(dosPath).host; }

std::string spellingForOpen(const char* given, const char* stored) {
  const std::string spelled(given == nullptr ? "" : given);
  const std::size_t missingAt = mapPath(given).missingAt;
  const std::string kept(stored == nullptr ? "" : stored);
  if (missingAt == std::string::npos || kept.size() != spelled.size()) return spelled;
  return spelled.substr(0, missingAt) + kept.substr(missingAt);
}

bool pathExists(const char* dosPath) {
  struct stat st {};
  const std::string path = hostPath(dosPath);
  return hostCall(Call::Stat, [&] { return ::stat(path.c_str(), &st); }) == 0;
}

std::string unmappedDriveNote(const char* dosPath) {
  if (dosPath[0] == '\0' || dosPath[1] != ':' || !isDriveLetter(dosPath[0]) ||
      mappedDrive(dosPath[0]) != nullptr)
    return {};
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(dosPath[0])));
  return std::string(" (drive ") + letter + ": is not mapped; see " + driveMapVariable + ")";
}

bool isNotFoundError(int error) { return error == ENOENT || error == ENOTDIR; }

}  // namespace sysio

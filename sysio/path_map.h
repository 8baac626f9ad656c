#pragma once
// DOS paths as the data files spell them ("C:\BBS\MWORK\USERS.DAT") mapped onto
// host paths at the moment of each open, existence test or time query.
// Threads: any, as long as the drive map stays as it was set at start-up;
// each lookup keeps nothing between calls. Every look at the host, a
// directory's listing included, is a stat call of the seam (fault.h).

#include <string>
#include <unordered_map>

namespace sysio {

// Backslashes become the host separator, a leading drive letter is replaced by
// its directory in the drive map or else dropped, and each component is looked
// up without regard to the case of A-Z: an exact match wins, else the first
// entry in byte order that equals it folded, else the component as written (so
// a file to be created keeps this spelling). Reads the drive map, so it must
// not race setDriveMap.
std::string hostPath(const char* dosPath);

// What to open for a path that the user spelled as given and the data layer
// keeps as stored (the same path in other letter case, upper-cased say): the
// given spelling as far as the host has its components, so that an exact match
// of what the user configured or typed wins over an entry that differs only in
// case; the stored spelling from the first component that is not there on, so
// that a file created new is named as the data layer spells it. Spellings of
// different lengths are not the same path: given is used as it is.
std::string spellingForOpen(const char* given, const char* stored);

// While one lives, the directories that lookups resolve on the way to a path's
// last component are remembered, so that the opens of one run look each of
// them up once (a failed lookup and a directory scan when the case differs)
// rather than at every open. Only directories that were found are kept: one
// created later is still found, and last components are always looked up.
// For one run of a program, which nobody renames its directories under; not
// nested, and not to be made while another thread looks paths up.
class DirectoryMemo {
 public:
  DirectoryMemo();
  ~DirectoryMemo();
  DirectoryMemo(const DirectoryMemo&) = delete;
  DirectoryMemo& operator=(const DirectoryMemo&) = delete;

 private:
  // The host name of each directory resolved, by the host path of its parent
  // (as far as it was mapped) and its spelling.
  std::unordered_map<std::string, std::string> names_;
};

// True when the path names an existing directory entry (file or directory).
bool pathExists(const char* dosPath);

// errno-style reasons that mean "does not exist" rather than "refused".
bool isNotFoundError(int error);

// For the end of a message about a file that was not found: where the path
// begins with a drive letter that the drive map lacks, and the letter was
// dropped therefore, " (drive C: is not mapped; see TARVELIN_DRIVES)";
// otherwise, and on a host whose drive letters are its own, nothing.
std::string unmappedDriveNote(const char* dosPath);

}  // namespace sysio

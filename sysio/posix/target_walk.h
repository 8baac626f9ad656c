#pragma once
// The way to a replacement's target on POSIX hosts, walked one component at a
// time, for posix/replacement.cpp. Threads: as replacement.h.

#include <sys/stat.h>

#include <string>

namespace sysio {

struct WalkedTarget {
  // The directory that holds the target, opened by the walk (O_PATH): every
  // later step names the target and its temporaries relative to it, so that
  // no link put on the way afterwards can move them elsewhere.
  int directory = -1;
  std::string directoryPath;  // its host path as walked: "dir/", "" for "."
  std::string name;           // the target's name in it
  bool exists = false;        // an entry is there, and not a symlink
  struct stat st {};          // what it is, when it exists
};

// Walks path from the root or the current directory, following symlinks by
// hand at every component as the kernel would, except a link in a sticky
// world-writable directory that belongs to neither the directory's owner nor
// the running user (EACCES): the kernel's protected-symlinks rule, kept
// whatever the kernel is set to. 0 with out.directory open (the caller
// closes it), or the errno-style reason with nothing open: EISDIR for a path
// whose last component is "." or ".." or a link to "dir/", ELOOP after 40
// links, a missing or non-directory component's ENOENT or ENOTDIR.
int walkToTarget(const std::string& path, WalkedTarget& out);

}  // namespace sysio

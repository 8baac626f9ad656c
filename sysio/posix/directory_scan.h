#pragma once
// The names in a directory, read through the seam as a lookup (Stat): path
// lookup's case-folded search and the scan for stale temporaries read them
// the same way. Threads: as the hook (fault.h).

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "sysio/posix/host_call.h"

namespace sysio {

// Calls visit(name) for each entry of the listing d, then releases it.
template <typename Visit>
void visitAndClose(DIR* d, Visit& visit) {
  dirent* e = nullptr;
  while (hostCall(Call::Stat, e, [&] { return ::readdir(d); }) == 0 && e != nullptr)
    visit(e->d_name);
  hostRelease([&] { return ::closedir(d); }, Call::Stat);
}

// Calls visit(name) for each entry of dir ("." for a bare name's directory).
// False when the directory cannot be opened; a read that fails part-way ends
// the scan with what was seen.
template <typename Visit>
bool forEachDirectoryEntry(const std::string& dir, Visit visit) {
  DIR* d = nullptr;
  if (hostCall(Call::Stat, d, [&] { return ::opendir(dir.c_str()); }) != 0) return false;
  visitAndClose(d, visit);
  return true;
}

// The same for the directory open on at (an O_PATH descriptor will do),
// which stays open.
template <typename Visit>
bool forEachDirectoryEntryAt(int at, Visit visit) {
  int fd = -1;
  if (hostCall(Call::Stat, fd,
               [&] { return ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }) != 0)
    return false;
  // fdopendir only allocates: it fails for want of memory alone.
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    hostRelease([&] { return ::close(fd); }, Call::Stat);
    return false;
  }
  visitAndClose(d, visit);
  return true;
}

}  // namespace sysio

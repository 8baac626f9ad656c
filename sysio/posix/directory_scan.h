#pragma once
// The names in a directory, read through the seam as a lookup (Stat): path
// lookup's case-folded search and the scan for stale temporaries read them
// the same way. Threads: as the hook (fault.h).

#include <dirent.h>

#include <string>

#include "sysio/posix/host_call.h"

namespace sysio {

// Calls visit(name) for each entry of dir ("." for a bare name's directory).
// False when the directory cannot be opened; a read that fails part-way ends
// the scan with what was seen.
template <typename Visit>
bool forEachDirectoryEntry(const std::string& dir, Visit visit) {
  DIR* d = hostCall(Call::Stat, [&] { return ::opendir(dir.c_str()); });
  if (d == nullptr) return false;
  while (const dirent* e = hostCall(Call::Stat, [&] { return ::readdir(d); })) visit(e->d_name);
  hostRelease([&] { return ::closedir(d); }, Call::Stat);
  return true;
}

}  // namespace sysio

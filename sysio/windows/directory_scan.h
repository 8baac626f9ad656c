#pragma once
// The names in a directory, read through the seam as a lookup (Stat), as on
// POSIX (posix/directory_scan.h): the scan for stale temporaries reads them.
// The host lists names in UTF-16; a name with no code page 437 spelling is
// passed over, since no name we make is one (wide_path.h). Threads: as the
// hook (fault.h).

#include <windows.h>

#include <string>

#include "sysio/windows/host_call.h"
#include "sysio/windows/wide_path.h"

namespace sysio {

// Calls visit(name) for each entry of dir ("." for a bare name's directory).
// False when the directory cannot be listed; a read that fails part-way ends
// the scan with what was seen.
template <typename Visit>
bool forEachDirectoryEntry(const std::string& dir, Visit visit) {
  const std::wstring pattern = widePath(dir) + L"\\*";
  WIN32_FIND_DATAW entry;
  HANDLE find = INVALID_HANDLE_VALUE;
  const int opened = hostCall(Call::Stat, [&] {
    find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                            nullptr, 0);
    return find != INVALID_HANDLE_VALUE;
  });
  if (opened != 0) return false;
  std::string name;
  do {
    if (codePage437Name(entry.cFileName, name)) visit(name.c_str());
  } while (hostCall(Call::Stat, [&] { return FindNextFileW(find, &entry) != 0; }) == 0);
  hostRelease([&] { return FindClose(find) != 0; }, Call::Stat);
  return true;
}

}  // namespace sysio

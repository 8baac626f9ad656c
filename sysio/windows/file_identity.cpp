// Whether a name leads to an open file, on Windows (see file_identity.h): one
// volume and one file index, as GetFileInformationByHandle gives them. The
// name is opened for nothing but its attributes, which no share mode refuses,
// and through its reparse points, as an open for writing would follow them;
// the file system's own case folding makes another spelling the same name.

#include "sysio/file_identity.h"

#include <windows.h>

#include <string>

#include "sysio/path_map.h"
#include "sysio/windows/host_call.h"
#include "sysio/windows/stream_impl.h"
#include "sysio/windows/wide_path.h"

namespace sysio {
namespace {

int identityOf(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return hostCall(Call::Stat, [&] { return GetFileInformationByHandle(h, &info) != 0; });
}

// The identity of what path leads to: 0, or the reason it could not be had.
int identityOfName(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
  const std::wstring wide = widePath(path);
  HANDLE h = INVALID_HANDLE_VALUE;
  if (const int e = hostCall(Call::Stat, [&] {
        h = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        return h != INVALID_HANDLE_VALUE;
      }))
    return e;
  const int e = GetFileType(h) == FILE_TYPE_DISK ? identityOf(h, info) : EPERM;
  hostRelease([&] { return CloseHandle(h) != 0; }, Call::Stat);
  return e;
}

// 0 with the identity of what dosPath leads to in info; else the reason
// (EINVAL where the name maps to no host path).
int identityOfDosName(const char* dosPath, BY_HANDLE_FILE_INFORMATION& info) {
  const std::string path = hostPath(dosPath);
  return path.empty() ? EINVAL : identityOfName(path, info);
}

bool sameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

NameLeads whereNameLeads(Stream* stream, const char* dosPath) {
  BY_HANDLE_FILE_INFORMATION opened{}, named{};
  if (identityOf(stream->handle, opened) != 0) return NameLeads::Unknown;
  if (const int e = identityOfDosName(dosPath, named); e != 0)
    return e != EINVAL && isNotFoundError(e) ? NameLeads::Elsewhere : NameLeads::Unknown;
  return sameFile(opened, named) ? NameLeads::ToOpenFile : NameLeads::Elsewhere;
}

bool namesSameFile(const char* dosPathA, const char* dosPathB) {
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  return identityOfDosName(dosPathA, a) == 0 && identityOfDosName(dosPathB, b) == 0 &&
         sameFile(a, b);
}

}  // namespace sysio

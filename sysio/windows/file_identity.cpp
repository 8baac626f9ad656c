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

}  // namespace

NameLeads whereNameLeads(Stream* stream, const char* dosPath) {
  BY_HANDLE_FILE_INFORMATION opened{}, named{};
  if (identityOf(stream->handle, opened) != 0) return NameLeads::Unknown;
  const std::string path = hostPath(dosPath);
  if (path.empty()) return NameLeads::Unknown;
  if (const int e = identityOfName(path, named); e != 0)
    return isNotFoundError(e) ? NameLeads::Elsewhere : NameLeads::Unknown;
  return opened.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                 opened.nFileIndexHigh == named.nFileIndexHigh &&
                 opened.nFileIndexLow == named.nFileIndexLow
             ? NameLeads::ToOpenFile
             : NameLeads::Elsewhere;
}

}  // namespace sysio

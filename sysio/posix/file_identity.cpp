// Whether a name leads to an open file, on POSIX (see file_identity.h): one
// device and one inode. stat follows the symbolic links an open would.

#include "sysio/file_identity.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "sysio/path_map.h"
#include "sysio/posix/host_call.h"
#include "sysio/posix/stream_impl.h"

namespace sysio {

NameLeads whereNameLeads(Stream* stream, const char* dosPath) {
  struct stat opened {}, named {};
  if (hostCall(Call::Stat, [&] { return ::fstat(stream->fd, &opened); }) != 0)
    return NameLeads::Unknown;
  const std::string path = hostPath(dosPath);
  if (path.empty()) return NameLeads::Unknown;
  if (hostCall(Call::Stat, [&] { return ::stat(path.c_str(), &named); }) != 0)
    return isNotFoundError(errno) ? NameLeads::Elsewhere : NameLeads::Unknown;
  return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino ? NameLeads::ToOpenFile
                                                                        : NameLeads::Elsewhere;
}

}  // namespace sysio

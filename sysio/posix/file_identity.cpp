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

namespace {

// 0 with what dosPath leads to, through its links, in named; else the reason
// (EINVAL where the name maps to no host path).
int statOfName(const char* dosPath, struct stat& named) {
  const std::string path = hostPath(dosPath);
  if (path.empty()) return EINVAL;
  return hostCall(Call::Stat, [&] { return ::stat(path.c_str(), &named); });
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

NameLeads whereNameLeads(Stream* stream, const char* dosPath) {
  struct stat opened {
  }, named{};
  if (hostCall(Call::Stat, [&] { return ::fstat(stream->fd, &opened); }) != 0)
    return NameLeads::Unknown;
  if (const int e = statOfName(dosPath, named); e != 0)
    return e != EINVAL && isNotFoundError(e) ? NameLeads::Elsewhere : NameLeads::Unknown;
  return sameFile(opened, named) ? NameLeads::ToOpenFile : NameLeads::Elsewhere;
}

bool namesSameFile(const char* dosPathA, const char* dosPathB) {
  struct stat a {
  }, b{};
  return statOfName(dosPathA, a) == 0 && statOfName(dosPathB, b) == 0 && sameFile(a, b);
}

}  // namespace sysio

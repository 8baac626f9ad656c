/*
 * Creates a FIFO or a Unix-domain socket at a host path and returns false when that fails.
 */
#include "sysio/special_files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace sysio::test {

bool makeFifo(const std::string& hostPath) { return ::mkfifo(hostPath.c_str(), 0666) == 0; }

bool makeSocket(const std::string& hostPath) {
  sockaddr_un address{};
  // A path that fills sun_path exactly is refused too, since the copy takes the terminating NUL
  // along.
  if (hostPath.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, hostPath.c_str(), hostPath.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  // bind creates the socket's file, which outlives the descriptor.
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

}  // namespace sysio::test

#include "sysio/testing/peer_locks.h"

#include <fcntl.h>
#include <unistd.h>

namespace sysio::test {
namespace {

struct flock regionOf(short type, std::uint64_t offset, std::uint64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  return fl;
}

bool setLock(int fd, PeerLock kind, short type, std::uint64_t offset, std::uint64_t length) {
  struct flock fl = regionOf(type, offset, length);
  return ::fcntl(fd, kind == PeerLock::Classic ? F_SETLK : F_OFD_SETLK, &fl) == 0;
}

}  // namespace

int openAsPeer(const std::string& path) { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); }

void closeAsPeer(int fd) { ::close(fd); }

bool peerLock(int fd, PeerLock kind, std::uint64_t offset, std::uint64_t length, bool write) {
  return setLock(fd, kind, write ? F_WRLCK : F_RDLCK, offset, length);
}

void peerUnlock(int fd, PeerLock kind, std::uint64_t offset, std::uint64_t length) {
  setLock(fd, kind, F_UNLCK, offset, length);
}

bool peerLockWholeFile(int fd, PeerLock kind, bool write) {
  if (kind == PeerLock::Classic && write) return ::lockf(fd, F_TLOCK, 0) == 0;
  return setLock(fd, kind, write ? F_WRLCK : F_RDLCK, 0, 0);
}

bool peerSeesLock(int fd, std::uint64_t offset, std::uint64_t length) {
  struct flock fl = regionOf(F_WRLCK, offset, length);
  return ::fcntl(fd, F_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool peerRead(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
  return ::pread(fd, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

bool peerWrite(int fd, std::uint64_t offset, const void* buffer, std::size_t size) {
  return ::pwrite(fd, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

bool peerTransfersMeetLocks() { return false; }

}  // namespace sysio::test

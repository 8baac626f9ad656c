// The Windows twin of posix/peer_locks.cpp. The nodes' programs on Windows
// lock with LockFileEx on a handle of their own, and such a lock belongs to
// the handle, as a DOS handle's did: POSIX's two kinds (the process's
// classic locks, the open file's) are one kind here, and both names take it.
// A peer's number is an entry of a table of file handles. Windows locks are
// mandatory: a peer's read or write into a range that another handle holds
// locked fails (ERROR_LOCK_VIOLATION), as a node's would; Wine lets such a
// transfer through, which peerTransfersMeetLocks finds out by trying. Windows has no
// query for a lock (no F_GETLK), so peerSeesLock takes an exclusive lock of
// the region and gives it back at once: it sees a lock when that is refused.

#include <windows.h>

#include "sysio/testing/peer_locks.h"
#include "sysio/windows/handle_table.h"
#include "sysio/windows/scratch_file.h"
#include "sysio/windows/wide_path.h"

namespace sysio::test {
namespace {

HandleTable<HANDLE>& peers() {
  static HandleTable<HANDLE> table;
  return table;
}

HANDLE handleOf(int fd) { return peers().find(fd).value_or(INVALID_HANDLE_VALUE); }

OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return place;
}

bool lockRegion(HANDLE h, std::uint64_t offset, std::uint64_t length, bool write) {
  OVERLAPPED place = at(offset);
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (write ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  return LockFileEx(h, flags, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32),
                    &place) != 0;
}

bool unlockRegion(HANDLE h, std::uint64_t offset, std::uint64_t length) {
  OVERLAPPED place = at(offset);
  return UnlockFileEx(h, 0, static_cast<DWORD>(length), static_cast<DWORD>(length >> 32), &place) !=
         0;
}

}  // namespace

int openAsPeer(const std::string& path) {
  const HANDLE h = CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? -1 : peers().add(h);
}

void closeAsPeer(int fd) {
  if (const std::optional<HANDLE> h = peers().take(fd)) CloseHandle(*h);
}

bool peerLock(int fd, PeerLock, std::uint64_t offset, std::uint64_t length, bool write) {
  return lockRegion(handleOf(fd), offset, length, write);
}

void peerUnlock(int fd, PeerLock, std::uint64_t offset, std::uint64_t length) {
  unlockRegion(handleOf(fd), offset, length);
}

bool peerLockWholeFile(int fd, PeerLock, bool write) {
  return lockRegion(handleOf(fd), 0, ~std::uint64_t{0}, write);
}

bool peerSeesLock(int fd, std::uint64_t offset, std::uint64_t length) {
  const HANDLE h = handleOf(fd);
  if (!lockRegion(h, offset, length, true)) {
    const DWORD why = GetLastError();
    return why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING;
  }
  unlockRegion(h, offset, length);
  return false;
}

bool peerRead(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
  OVERLAPPED place = at(offset);
  DWORD got = 0;
  return ReadFile(handleOf(fd), buffer, static_cast<DWORD>(size), &got, &place) != 0 && got == size;
}

bool peerWrite(int fd, std::uint64_t offset, const void* buffer, std::size_t size) {
  OVERLAPPED place = at(offset);
  DWORD put = 0;
  return WriteFile(handleOf(fd), buffer, static_cast<DWORD>(size), &put, &place) != 0 &&
         put == size;
}

bool peerTransfersMeetLocks() {
  const ScratchFile probe;
  const auto open = [&] {
    return CreateFileW(probe.path().c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE holder = open(), other = open();
  char byte = 0;
  DWORD moved = 0;
  OVERLAPPED place = at(0);
  const bool refused =
      holder != INVALID_HANDLE_VALUE && other != INVALID_HANDLE_VALUE &&
      WriteFile(holder, &byte, 1, &moved, &place) != 0 && lockRegion(holder, 0, 1, true) &&
      WriteFile(other, &byte, 1, &moved, &place) == 0 && GetLastError() == ERROR_LOCK_VIOLATION;
  for (const HANDLE h : {holder, other})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return refused;
}

}  // namespace sysio::test

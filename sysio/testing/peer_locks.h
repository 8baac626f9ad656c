#pragma once
// The locks of the other programs on the nodes' files, for tests that play
// their part in a child process: classic fcntl locks, which belong to the
// process (the DOS emulator that announces share modes with locks, and Wine),
// and open-file-description locks, which belong to the open file (the DOS
// emulator that treats locks as mandatory for its nodes, and Samba). Neither
// takes the library's locks or the library's transfers. On Windows the
// nodes' programs take LockFileEx locks, which belong to the handle: both
// kinds are that one there, the emulator's share marker means nothing (the
// host has real share modes), and a peer's transfer into a range that
// another handle holds locked fails, as Windows locks are mandatory (Wine
// lets it through). Threads: for the child's one thread, or the test's.

#include <cstddef>
#include <cstdint>
#include <string>

namespace sysio::test {

enum class PeerLock { Classic, OpenFile };

// Where the emulator announces a DOS open's share mode: a read lock of this
// byte for deny-write, a write lock for deny-read or deny-all.
inline constexpr std::uint64_t shareMarkerOffset = std::uint64_t{1} << 32;

// A host path opened for reading and writing, as a node's writable handle;
// -1 when it cannot be.
int openAsPeer(const std::string& path);
void closeAsPeer(int fd);

// One attempt at a write (or read) lock of the region; never waits.
bool peerLock(int fd, PeerLock kind, std::uint64_t offset, std::uint64_t length, bool write);
void peerUnlock(int fd, PeerLock kind, std::uint64_t offset, std::uint64_t length);

// One attempt at the whole-file lock of ordinary programs, held until the
// peer closes: on POSIX lockf for a classic write lock, else an fcntl lock
// to the end of the file (l_len 0); on Windows LockFileEx of every byte
// (MAXDWORD, MAXDWORD), as Wine hands it on.
bool peerLockWholeFile(int fd, PeerLock kind, bool write);

// Whether a write lock of the region would meet a lock another process or
// open file holds: the emulator's classic F_GETLK before an open.
bool peerSeesLock(int fd, std::uint64_t offset, std::uint64_t length);

// Positioned transfers of the whole size, taking no lock of their own.
bool peerRead(int fd, std::uint64_t offset, void* buffer, std::size_t size);
bool peerWrite(int fd, std::uint64_t offset, const void* buffer, std::size_t size);

// Whether the host fails a transfer into bytes that another open file holds
// locked, asked of the host with a file of its own each time: false on
// POSIX, whose locks are advisory, and under Wine; true on Windows.
bool peerTransfersMeetLocks();

}  // namespace sysio::test

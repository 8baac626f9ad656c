#pragma once
// Host file kinds and owners that std::filesystem can neither make nor read,
// for tests of what writing over a path does to what is there: a FIFO, a
// socket and a device node in a test's own directory, and the owner and group
// of a file or of a symlink itself. Windows has none of these: there every
// call answers that it could not (false, or ~0 for the owner and group).
// Threads: any; nothing is kept.

#include <string>

namespace sysio::test {

struct Owner {
  unsigned uid = 0;
  unsigned gid = 0;
  bool operator==(const Owner&) const = default;
};

// The unprivileged user and group "nobody" and "nogroup" (65534).
inline constexpr Owner nobody{65534, 65534};

bool makeFifo(const std::string& path);
// A Unix socket bound to path; the socket is closed, its name stays.
bool makeSocket(const std::string& path);
// A character device with the numbers of /dev/null. Only root may make one.
bool makeDeviceNode(const std::string& path);

// Of the entry itself: a symlink is not followed.
Owner ownerOf(const std::string& path);
bool setOwner(const std::string& path, Owner owner);

}  // namespace sysio::test

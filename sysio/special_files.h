#pragma once
// Test support: the files that are not regular files, made where a test wants
// them, to show what an open does with a FIFO or a socket in a data file's
// place. (A directory is std::filesystem's; a device, a symlink to /dev/null.)

#include <string>

namespace sysio::test {

// A FIFO at hostPath with mode 0666; false when the host refused.
bool makeFifo(const std::string& hostPath);
// A bound Unix-domain socket at hostPath, its descriptor closed again (the
// socket file stays); false when the host refused.
bool makeSocket(const std::string& hostPath);

}  // namespace sysio::test

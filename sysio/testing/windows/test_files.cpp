// The Windows twin of posix/test_files.cpp. Windows has no FIFO, socket or
// device node that a test can make in a directory of its own, and no owner
// and group pair to give a file (its owner is a security identifier, which
// the replacement keeps with the rest of the security descriptor): each
// call answers that it could not.

#include "sysio/testing/test_files.h"

namespace sysio::test {

bool makeFifo(const std::string&) { return false; }

bool makeSocket(const std::string&) { return false; }

bool makeDeviceNode(const std::string&) { return false; }

Owner ownerOf(const std::string&) { return Owner{~0u, ~0u}; }

bool setOwner(const std::string&, Owner) { return false; }

}  // namespace sysio::test

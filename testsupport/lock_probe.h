#pragma once
// Whether anyone still holds a byte-range lock in a file, asked the way
// another node would ask: by taking a conflicting lock from an open file of
// its own.

#include <string>
#include <vector>

namespace testsupport {

// True when an exclusive lock of the whole file is granted to a fresh open of
// it (a read-only file: a shared lock, which finds only exclusive holders).
// A file that cannot be opened counts as free: it has no lock to find.
bool lockFree(const std::string& hostPath);

// The regular files under dir (recursively) in which a lock is held.
std::vector<std::string> lockedFiles(const std::string& dir);

}  // namespace testsupport

#pragma once
// DOS paths as the data files spell them ("C:\BBS\MWORK\USERS.DAT") mapped onto
// host paths at the moment of each open, existence test or time query.

#include <string>

namespace sysio {

// Backslashes become the host separator, a leading drive letter is dropped,
// and each component is looked up without regard to the case of A-Z: an exact
// match wins, else the first entry in byte order that equals it folded, else
// the component as written (so a file to be created keeps this spelling).
std::string hostPath(const char* dosPath);

// True when the path names an existing directory entry (file or directory).
bool pathExists(const char* dosPath);

// errno-style reasons that mean "does not exist" rather than "refused".
bool isNotFoundError(int error);

// errno-style reasons that may pass if the open is tried again (no free
// handle, a busy file, an interrupted call), unlike a lasting refusal.
bool isTransientError(int error);

}  // namespace sysio

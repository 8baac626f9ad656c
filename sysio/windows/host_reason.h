#pragma once
// The host's reasons in the one kind sysio::Error carries on every host
// (errno-style, notRegularFile, sharingViolation), so that the layers above
// classify and print one kind of reason. Threads: a pure function.

namespace sysio {

// A Win32 error code (GetLastError) as an errno-style reason; a code without
// a closer match is EIO.
int reasonOf(unsigned long winError);

}  // namespace sysio

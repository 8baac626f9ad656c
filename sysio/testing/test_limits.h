#pragma once
// Real host limits for tests that must meet them rather than a simulated
// fault: a file-size limit, and a process without the privileges that would
// let it write through read-only permissions. Meant for a test's child
// process (sysio/child_process.h): the changes last for the whole process,
// every thread of it included.

#include <cstdint>

namespace sysio::test {

// Limits every file this process writes to bytes (RLIMIT_FSIZE). A write
// that would pass the limit then moves the bytes below it; the next one ends
// the process with SIGXFSZ unless the process ignores it, as the programs do
// (sysio/process_guard.h), and then fails with EFBIG. False when refused,
// and always on Windows, which has no such limit.
bool limitFileSize(std::uint64_t bytes);

// When the process runs as root, becomes the unprivileged user "nobody"
// (65534), so that permission bits apply to it. True when the process is
// unprivileged afterwards. On Windows nobody passes a file's permissions
// unasked and no process can change its user: true when a read-only file
// refuses this process a write open (not so under Wine run by root).
bool dropPrivileges();

// True when this process runs as root: only then can a test meet permission
// bits through dropPrivileges. Never on Windows.
bool runningAsRoot();

}  // namespace sysio::test

#pragma once
// An error of the platform layer: what was attempted, on which file, and the
// host's reason. Built where a host call fails (posix/...) and handed up
// through status returns, so that the message a user finally sees can name
// all three; nothing is thrown. Threads: a plain value.

#include <string>

namespace sysio {

// What was attempted, as the message names it.
enum class Operation {
  Open,    // an existing file opened
  Create,  // a file made, or emptied to be written anew (a temporary too)
  Read,
  Write,
  Lock,    // a byte-range lock, refused or held elsewhere throughout the wait
  Sync,    // written bytes flushed to disk
  Rename,  // a new file put in place of the old one
  Remove,
  Close,
  Stat,     // a name looked up, or an owner and mode given on
  GetTime,  // a file's modification time read
  SetTime,  // a file's modification time set
};

// The reason of an open refused because the path names a FIFO, a device or a
// socket. The host has no errno for it; reasonText gives its text.
inline constexpr int notRegularFile = 0x10000;
// The reason of an open refused because another program holds the file open
// denying what the open asks for: passing, worth another attempt.
inline constexpr int sharingViolation = 0x10001;

struct Error {
  Operation operation = Operation::Open;
  std::string path;  // the DOS path as the caller gave it
  int reason = 0;    // errno-style, notRegularFile or sharingViolation; 0: nothing failed

  explicit operator bool() const { return reason != 0; }
};

// The text of an errno-style reason, notRegularFile and sharingViolation
// included.
const char* reasonText(int reason);

// "cannot open MWORK\USERS.DAT: No such file or directory": the operation,
// the path as the error holds it, and the reason. A caller that names files
// otherwise (as the host spells them) puts that name in the path first.
std::string errorText(const Error& error);

}  // namespace sysio

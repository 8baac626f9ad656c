#pragma once
// The command line as the programs parse it, and how its bytes are meant.
// Windows hands a program its arguments as UTF-16, and the C runtime's argv
// is their form in the ANSI code page, which loses what that page lacks and
// is no code page the rest of the system knows: the arguments are taken as
// the host gives them and made UTF-8, as a POSIX terminal in a UTF-8 locale
// types them. POSIX hands over bytes, which stay as they are. Threads: build
// it once, in main.

#include <string>
#include <vector>

namespace sysio {

class ProgramArguments {
 public:
  ProgramArguments(int argc, char** argv);
  ProgramArguments(const ProgramArguments&) = delete;
  ProgramArguments& operator=(const ProgramArguments&) = delete;
  int count() const { return static_cast<int>(texts_.size()); }
  // argv's form, ended by a null pointer; lives as long as this object.
  char** values() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

// Whether the arguments' texts are UTF-8 (a name typed at the terminal):
// on Windows always, made so above; on POSIX where the locale says the
// terminal is UTF-8 (localeIsUtf8).
bool argumentsAreUtf8();

// Whether a path among the arguments is UTF-8 that the data files' code
// page 437 spelling must be made of before it is opened: on Windows, where
// every path below is spelled in code page 437 (wide_path.h); never on
// POSIX, whose paths are the host's own bytes.
bool pathArgumentsAreUtf8();

}  // namespace sysio

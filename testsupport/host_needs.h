#pragma once
// What a test needs of the host that not every host has, asked of the host
// itself (never of the build), and the one way a test skips where it is
// missing: the skip names what is missing, so that the skipped cases of a
// run read as the list of what the host lacks.

#include <gtest/gtest.h>

namespace testsupport {

enum class HostNeed {
  ProcessCopy,      // a copy of the running test process (fork)
  PseudoTerminal,   // a terminal the test can read what a program shows on
  SpecialFiles,     // FIFOs and sockets in a directory of the test's
  FileSizeLimit,    // a limit on the size of the files a process writes
  StopSignals,      // stop signals a started program inherits as ignored
  Root,             // root, who can become nobody and give files away
  PermissionBits,   // owner, group and other bits, on files and directories
  ReadOnlyBinds,    // read-only files that a program the test starts cannot write
  LockKinds,        // locks of the process beside locks of the open file
  ShareMarker,      // the DOS emulator's lock that announces a deny-write open
  DosPathMapping,   // DOS paths mapped onto a POSIX tree: drives, case lookups
  LocaleVariables,  // LC_ALL, LC_CTYPE and LANG choosing UTF-8 output
  FullDevice,       // a device that refuses every write for want of room, and a shell to reach it
  ByteArguments,    // arguments handed to a program as bytes, not as characters
  MemoryLimit,      // a shell that starts a program under an address-space limit (ulimit -v)
  ReplaceOpenFile,  // a file renamed over one that a program holds open
};

// Asked of the host once per process; the answer is kept.
bool hostHas(HostNeed need);

// What the need is, for the skip's reason ("a copy of the test process").
const char* describeNeed(HostNeed need);

}  // namespace testsupport

// Skips the rest of the running test where the host lacks the need. The
// switch keeps an else that follows from binding to the macro's if.
#define TARVELIN_SKIP_WITHOUT(need)     \
  switch (0)                            \
  case 0:                               \
  default:                              \
    if (::testsupport::hostHas(need)) { \
    } else                              \
      GTEST_SKIP() << "this host has no " << ::testsupport::describeNeed(need)

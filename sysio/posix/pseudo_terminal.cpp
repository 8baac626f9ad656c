#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sysio/child_process.h"
#include "sysio/pseudo_terminal.h"

extern char** environ;

namespace sysio::test {
namespace {

std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The test's environment with the changes applied, built before the fork:
// the child may only make async-signal-safe calls.
std::vector<std::string> changedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> result;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const auto sameName = [&](const std::string& c) { return nameOf(c) == nameOf(entry); };
    // A change replaces the inherited entry of its name, and one without '=' only removes it:
    // {"TERM=dumb", "HOME"} drops both inherited entries and then adds TERM=dumb.
    if (std::none_of(changes.begin(), changes.end(), sameName)) result.push_back(entry);
  }
  for (const std::string& change : changes)
    if (change.find('=') != std::string::npos) result.push_back(change);
  return result;
}

// The pointers borrow the strings' own buffers, so the vector must outlive them unchanged. The
// null at the end is what execve stops at.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

TerminalRun runOnTerminal(const std::vector<std::string>& argv, const std::string& workDir,
                          const std::vector<std::string>& environment) {
  TerminalRun run;
  if (argv.empty()) return run;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return run;
  const char* slaveName = ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master)
                                                                               : nullptr;
  if (slaveName == nullptr) {
    ::close(master);
    return run;
  }
  // Opened here, not in the child: until the child holds it, the read below
  // must not meet a terminal that nobody has open.
  const int terminal = ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) {
    ::close(master);
    return run;
  }
  std::vector<std::string> args = argv;
  std::vector<std::string> env = changedEnvironment(environment);
  std::vector<char*> argp = pointersTo(args), envp = pointersTo(env);

  const int child = spawnChild([&] {
    // Only async-signal-safe calls from here to the exec; 127: could not run.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0 || ::chdir(workDir.c_str()) != 0) return 127;
    if (::dup2(in, 0) < 0 || ::dup2(terminal, 1) < 0 || ::dup2(terminal, 2) < 0) return 127;
    ::execve(argp[0], argp.data(), envp.data());
    return 127;
  });
  ::close(terminal);
  // Read while the program runs, so that it never waits for a full terminal;
  // the read fails (EIO) once it has closed its end.
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      run.shown.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ::close(master);
  run.status = waitChild(child);
  return run;
}

}  // namespace sysio::test

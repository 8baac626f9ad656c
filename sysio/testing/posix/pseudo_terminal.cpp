#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sysio/testing/pseudo_terminal.h"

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
    if (std::none_of(changes.begin(), changes.end(), sameName)) result.push_back(entry);
  }
  for (const std::string& change : changes)
    if (change.find('=') != std::string::npos) result.push_back(change);
  return result;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

TerminalSession::TerminalSession(const std::vector<std::string>& argv, const std::string& workDir,
                                 const std::vector<std::string>& environment) {
  if (argv.empty()) return;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return;
  const char* slaveName =
      ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
  // Opened here, not in the child: until the child holds it, a read must
  // not meet a terminal that nobody has open.
  const int terminal = slaveName == nullptr ? -1 : ::open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) {
    ::close(master);
    return;
  }
  std::vector<std::string> args = argv;
  std::vector<std::string> env = changedEnvironment(environment);
  std::vector<char*> argp = pointersTo(args), envp = pointersTo(env);

  child_ = spawnChild([&] {
    // Only async-signal-safe calls from here to the exec; 127: could not run.
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0 || ::chdir(workDir.c_str()) != 0) return 127;
    if (::dup2(in, 0) < 0 || ::dup2(terminal, 1) < 0 || ::dup2(terminal, 2) < 0) return 127;
    ::execve(argp[0], argp.data(), envp.data());
    return 127;
  });
  ::close(terminal);
  master_ = master;
}

TerminalSession::~TerminalSession() {
  if (child_ > 0) {
    killChild(child_);
    waitChild(child_);
  }
  if (master_ >= 0) ::close(master_);
}

bool TerminalSession::readSome(int ms) {
  if (master_ < 0) return false;
  pollfd ready{master_, POLLIN, 0};
  const int n = ::poll(&ready, 1, ms);
  if (n == 0 || (n < 0 && errno == EINTR)) return true;
  char buffer[4096];
  const ssize_t got = n < 0 ? -1 : ::read(master_, buffer, sizeof buffer);
  if (got > 0) {
    shown_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  if (got < 0 && errno == EINTR) return true;
  return false;  // EIO once the program has closed its end
}

bool TerminalSession::waitFor(const std::string& text, std::size_t from, int deadlineMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(deadlineMs);
  for (;;) {
    if (shown_.size() > from && shown_.find(text, from) != std::string::npos) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0 || !readSome(static_cast<int>(left))) return false;
  }
}

void TerminalSession::stop(StopSignal signal) const {
  if (child_ > 0) stopChild(child_, signal);
}

void TerminalSession::suspend() const {
  if (child_ > 0) ::kill(child_, SIGTSTP);
}

void TerminalSession::resume() const {
  if (child_ > 0) ::kill(child_, SIGCONT);
}

void TerminalSession::type(const std::string& keys) const {
  if (master_ < 0) return;
  [[maybe_unused]] const ssize_t n = ::write(master_, keys.data(), keys.size());
}

void TerminalSession::resize(int rows, int columns) const {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &size);
}

bool TerminalSession::programWaitsToWrite() const {
  // The number of the call the process is blocked in comes first.
  std::ifstream call("/proc/" + std::to_string(child_) + "/syscall");
  long number = -1;
  return child_ > 0 && (call >> number) && number == SYS_write;
}

bool TerminalSession::programIsStopped() const {
  std::ifstream stat("/proc/" + std::to_string(child_) + "/stat");
  const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state follows the name, which is in parentheses and may hold any.
  const std::size_t name = line.rfind(')');
  return child_ > 0 && name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'T';
}

void TerminalSession::closeTerminal() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

int TerminalSession::finish(int deadlineMs) {
  if (child_ <= 0) return -1;
  // Read while the program runs, so that it never waits for a full terminal.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(deadlineMs);
  const auto left = [&] {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
  };
  while (deadlineMs <= 0 || left() > 0)
    if (!readSome(deadlineMs > 0 ? left() : -1)) break;
  const int status = deadlineMs > 0 ? waitChildFor(child_, std::max(left(), 1)) : waitChild(child_);
  child_ = -1;
  return status;
}

TerminalRun runOnTerminal(const std::vector<std::string>& argv, const std::string& workDir,
                          const std::vector<std::string>& environment) {
  TerminalSession session(argv, workDir, environment);
  TerminalRun run;
  if (!session.started()) return run;
  run.status = session.finish();
  run.shown = session.shown();
  return run;
}

}  // namespace sysio::test

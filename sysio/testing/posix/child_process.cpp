#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "sysio/testing/child_process.h"

namespace sysio::test {

bool canCopyProcess() { return true; }

int spawnChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 1;
    try {
      status = body();
    } catch (...) {
      status = 99;
    }
    // _exit: the child must not run the parent's exit hooks or test teardown.
    ::_exit(status);
  }
  return static_cast<int>(pid);
}

namespace {

thread_local std::string lastFailure;

// -1, with the reason kept for childFailure.
int failed(const std::string& step, int reason) {
  lastFailure = step + ": " + std::strerror(reason);
  return -1;
}

int exitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

double secondsOf(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

}  // namespace

// -1 for a child already waited for (ECHILD): waiting again would never end.
int waitChild(int child) {
  lastFailure.clear();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return failed("waiting for child " + std::to_string(child), errno);
  return exitStatusOf(status);
}

std::string childFailure() { return lastFailure; }

namespace {

int hostSignal(StopSignal signal) {
  switch (signal) {
    case StopSignal::Terminate:
      return SIGTERM;
    case StopSignal::Interrupt:
      return SIGINT;
    case StopSignal::HangUp:
      return SIGHUP;
  }
  return SIGTERM;
}

// In the child between fork and exec: async-signal-safe calls only.
bool applySetup(const ProgramSetup& setup) {
  for (const StopSignal s : {StopSignal::Terminate, StopSignal::Interrupt, StopSignal::HangUp})
    ::signal(hostSignal(s), SIG_DFL);
  for (const StopSignal s : setup.ignoredSignals) ::signal(hostSignal(s), SIG_IGN);
  if (setup.fileSizeLimit != 0) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    limit.rlim_cur = static_cast<rlim_t>(setup.fileSizeLimit);
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  }
  for (const int fd : setup.closedDescriptors) ::close(fd);
  return true;
}

}  // namespace

int waitChildFor(int child, int milliseconds) {
  lastFailure.clear();
  for (int waited = 0; waited < milliseconds; ++waited) {
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) return exitStatusOf(status);
    // Not a child of ours (any more): its number may be another's by now,
    // which the kill below must never reach.
    if (done < 0 && errno != EINTR)
      return failed("waiting for child " + std::to_string(child), errno);
    ::usleep(1000);
  }
  killChild(child);
  return waitChild(child);
}

int startProgram(const std::vector<std::string>& argv, const std::string& workDir,
                 const std::string& outPath, const std::string& errPath,
                 const ProgramSetup& setup) {
  lastFailure.clear();
  if (argv.empty()) return failed("starting a program", EINVAL);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::fflush(nullptr);
  // A process table full for the moment (EAGAIN) is a busy host, not a
  // fault of the program: a few tries a little apart outlast it.
  pid_t pid = -1;
  for (int attempt = 0; (pid = ::fork()) < 0 && errno == EAGAIN && attempt < 5; ++attempt)
    ::usleep(10000u << attempt);
  if (pid < 0) return failed("starting " + argv[0], errno);
  if (pid == 0) {
    // 127 as a shell says "could not run".
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::chdir(workDir.c_str()) != 0) ::_exit(127);
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(127);
    for (const int fd : {in, out, err})
      if (fd > 2) ::close(fd);
    if (!applySetup(setup)) ::_exit(127);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return static_cast<int>(pid);
}

void killChild(int child) { ::kill(child, SIGKILL); }

void stopChild(int child, StopSignal signal) { ::kill(child, hostSignal(signal)); }

ChildUsage waitChildUsage(int child) {
  // wait4 rather than getrusage(RUSAGE_CHILDREN), whose peak is the largest
  // of every child waited for so far.
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0)
    if (errno != EINTR) return {};
  return {exitStatusOf(status), secondsOf(usage.ru_utime), secondsOf(usage.ru_stime),
          usage.ru_maxrss};
}

}  // namespace sysio::test

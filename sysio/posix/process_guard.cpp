#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "sysio/internal/stop_hold.h"
#include "sysio/internal/terminal_restore.h"
#include "sysio/process_guard.h"
#include "sysio/replacement.h"
#include "sysio/stop_notice.h"

namespace sysio {
namespace {

bool outputWasClosed = false;
volatile sig_atomic_t stopStatus = 1;

// A closed standard descriptor is the lowest free number, so the next open
// (a data file) would get it and printf would write into that file.
void fillClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) outputWasClosed = true;
    // Lower descriptors are open by now, so the open lands on fd itself.
    const int null = ::open("/dev/null", O_RDWR);
    if (null == fd) continue;
    // Nowhere safe to write a message to: end before anything was opened.
    ::_exit(1);
  }
}

extern "C" void wakeTheWrite(int) {}

// The restoring codes, as far as the terminal takes them within a second: a
// terminal whose output is stopped (Ctrl-S, a stalled ssh session) must not
// keep a stop signal or a suspension from going through. The alarm's handler
// returns, and so the blocked write, with EINTR; a short write leaves the
// rest unsaid. Only async-signal-safe calls.
void writeTerminalRestoreNow() {
  const std::string_view codes = terminalRestoreCodes();
  if (codes.empty()) return;
  struct sigaction wake {};
  wake.sa_handler = wakeTheWrite;  // no SA_RESTART: the write gives up
  sigemptyset(&wake.sa_mask);
  struct sigaction before {};
  ::sigaction(SIGALRM, &wake, &before);
  const unsigned pending = ::alarm(1);
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, codes.data(), codes.size());
  ::alarm(pending);
  ::sigaction(SIGALRM, &before, nullptr);
}

extern "C" void stopOnSignal(int) {
  removePendingTemporariesNow();
  if (const std::string_view notice = stopNotice(); !notice.empty()) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, notice.data(), notice.size());
  }
  writeTerminalRestoreNow();
  ::_exit(stopStatus);
}

volatile sig_atomic_t resumed = 0;

// Ctrl-Z: the terminal given back as at a stop, then the stop itself, done
// by the default action; the process goes on from here when continued.
extern "C" void suspendOnSignal(int signal) {
  const int saved = errno;
  writeTerminalRestoreNow();
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction mine {};
  ::sigaction(signal, &stop, &mine);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  ::sigprocmask(SIG_UNBLOCK, &just, nullptr);
  ::raise(signal);
  // Continued: the signal is blocked again once this handler returns.
  ::sigaction(signal, &mine, nullptr);
  resumed = 1;
  errno = saved;
}

sigset_t stopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
  return set;
}

void stopCleanlyOn(int signal) {
  struct sigaction previous {};
  if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = stopOnSignal;
  // One stop signal at a time: a second one must not interrupt the removal.
  action.sa_mask = stopSignals();
  ::sigaction(signal, &action, nullptr);
}

}  // namespace

void guardProcess() {
  fillClosedStandardDescriptors();
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) stopCleanlyOn(s);
}

bool standardOutputWasClosed() { return outputWasClosed; }
void setStopStatus(int status) { stopStatus = status; }

// The outermost hold of this thread keeps the mask it found; the holds
// within it find the stop signals blocked already.
namespace {
thread_local int holdDepth = 0;
thread_local sigset_t maskBeforeHold;
}  // namespace

StopHold::StopHold() {
  if (holdDepth++ > 0) return;
  const sigset_t held = stopSignals();
  ::sigprocmask(SIG_BLOCK, &held, &maskBeforeHold);
}

// A signal that came meanwhile is delivered here, before the scope is left.
StopHold::~StopHold() {
  if (--holdDepth == 0) ::sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

void restoreTerminalOnSuspend() {
  for (const int s : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    struct sigaction previous {};
    // A shell without job control started it with these ignored: no Ctrl-Z there.
    if (::sigaction(s, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = suspendOnSignal;
    action.sa_mask = stopSignals();
    action.sa_flags = SA_RESTART;
    ::sigaction(s, &action, nullptr);
  }
}

bool takeResumed() {
  if (resumed == 0) return false;
  resumed = 0;
  return true;
}

}  // namespace sysio

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "sysio/posix/stop_hold.h"
#include "sysio/process_guard.h"
#include "sysio/replacement.h"
#include "sysio/stop_notice.h"
#include "sysio/terminal_restore.h"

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

extern "C" void stopOnSignal(int) {
  removePendingTemporariesNow();
  if (const std::string_view notice = stopNotice(); !notice.empty()) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, notice.data(), notice.size());
  }
  // write(2) is async-signal-safe; a short write leaves the rest unsaid.
  if (const std::string_view codes = terminalRestoreCodes(); !codes.empty()) {
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, codes.data(), codes.size());
  }
  ::_exit(stopStatus);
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

StopHold::StopHold() {
  const sigset_t held = stopSignals();
  ::sigprocmask(SIG_BLOCK, &held, &previous_);
}

// A signal that came meanwhile is delivered here, before the scope is left.
StopHold::~StopHold() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

void withStopSignalsHeld(const std::function<void()>& work) {
  const StopHold held;
  work();
}

}  // namespace sysio

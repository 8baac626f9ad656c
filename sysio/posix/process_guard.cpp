#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "sysio/process_guard.h"
#include "sysio/replacement.h"

namespace sysio {
namespace {

// A closed standard descriptor is the lowest free number, so the next open
// (a data file) would get it and printf would write into that file.
void fillClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Lower descriptors are open by now, so the open lands on fd itself.
    const int null = ::open("/dev/null", O_RDWR);
    if (null == fd) continue;
    // Nowhere safe to write a message to: end before anything was opened.
    ::_exit(1);
  }
}

extern "C" void stopOnSignal(int) {
  removePendingTemporariesNow();
  ::_exit(1);
}

void stopCleanlyOn(int signal) {
  struct sigaction previous {};
  if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = stopOnSignal;
  sigemptyset(&action.sa_mask);
  // One stop signal at a time: a second one must not interrupt the removal.
  for (const int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&action.sa_mask, s);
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

}  // namespace sysio

#pragma once
// The stop signals (SIGTERM, SIGINT, SIGHUP) held back for a scope, so that
// one arriving meanwhile is delivered only when the scope ends: the
// replacement makes a temporary and records it for the handler under one. The twin of windows/
// stop_hold.h. Threads: the signal mask is the calling thread's; holds nest.

#include <signal.h>

namespace sysio {

class StopHold {
 public:
  StopHold();
  ~StopHold();
  StopHold(const StopHold&) = delete;
  StopHold& operator=(const StopHold&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace sysio

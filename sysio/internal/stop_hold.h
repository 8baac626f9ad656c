#pragma once
// The stop events (SIGTERM, SIGINT, SIGHUP on POSIX; Ctrl-C, Ctrl-Break, the
// window closed, logoff and shutdown on Windows) held back for a scope: a
// replacement makes a temporary and records it for the stop handler under
// one, so that no stop falls between the two. On POSIX the signals are
// blocked and one that came meanwhile is delivered when the outermost hold
// ends. On Windows the console's handler runs on a thread of its own while
// the program goes on, so the handler of process_guard.cpp does its work only
// while no hold lives, and one that begins meanwhile waits for the last to
// end. Threads: holds nest on one thread; on POSIX they hold the calling
// thread's signal mask.

namespace sysio {

class StopHold {
 public:
  StopHold();
  ~StopHold();
  StopHold(const StopHold&) = delete;
  StopHold& operator=(const StopHold&) = delete;
};

}  // namespace sysio

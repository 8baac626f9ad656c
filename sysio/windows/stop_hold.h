#pragma once
// What stands in for a blocked signal on Windows. A console stop event
// (Ctrl-C, Ctrl-Break, the window closed, logoff, shutdown) is handled on a
// thread of its own while the program goes on, not between two instructions
// of the program's thread; so the handler of process_guard.cpp does its work
// only while no StopHold lives, and one that begins meanwhile waits for the
// last to end. Threads: any; holds nest on one thread.

namespace sysio {

class StopHold {
 public:
  StopHold();
  ~StopHold();
  StopHold(const StopHold&) = delete;
  StopHold& operator=(const StopHold&) = delete;
};

}  // namespace sysio

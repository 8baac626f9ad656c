#pragma once
// Test support: a built program run as from a sysop's shell, its standard
// output and error on a pseudo-terminal, to see what it shows a terminal.
// Windows has no form of it here: a session never starts (started() is
// false, runOnTerminal's status -1), and the tests that need one skip.
// Threads: a session belongs to the thread that started it.

#include <string>
#include <vector>

#include "sysio/testing/child_process.h"

namespace sysio::test {

struct TerminalRun {
  int status = -1;    // as waitChild gives it; -1 when no terminal could be made
  std::string shown;  // everything written to the terminal (LF arrives as CR LF)
};

// A program that keeps the terminal until it is stopped (one that redraws it),
// watched while it runs. Started by the constructor: argv (argv[0] is the
// program's path) in workDir, standard input empty, standard output and
// error on a new pseudo-terminal. environment changes the test's own
// environment for the program: "NAME=value" sets, "NAME" removes. A program
// still running when the session ends is killed.
class TerminalSession {
 public:
  TerminalSession(const std::vector<std::string>& argv, const std::string& workDir,
                  const std::vector<std::string>& environment);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool started() const { return child_ > 0; }
  // The program's process id while it runs.
  int process() const { return child_; }
  // Reads what the program shows until text has been shown at or after
  // offset from of shown(), or until deadlineMs have passed; true when it has.
  bool waitFor(const std::string& text, std::size_t from, int deadlineMs);
  // Everything shown so far.
  const std::string& shown() const { return shown_; }
  void stop(StopSignal signal) const;
  // Ctrl-Z as the shell's job control gives it (SIGTSTP), and fg (SIGCONT).
  void suspend() const;
  void resume() const;
  // Bytes typed at the terminal: "\x13" (Ctrl-S) stops the program's output
  // until "\x11" (Ctrl-Q), as on a terminal whose line discipline has IXON.
  void type(const std::string& keys) const;
  // The terminal's size as a window resized tells it (the program asks it).
  void resize(int rows, int columns) const;
  // True while the program is blocked writing to the terminal (one whose
  // output was stopped, say), as Linux's /proc tells it; false elsewhere.
  bool programWaitsToWrite() const;
  // True while the program is stopped (suspended and not yet continued), as
  // Linux's /proc tells it; false elsewhere.
  bool programIsStopped() const;
  // Closes the test's end, as a terminal window that is closed: the
  // program's writes fail from then on (no SIGHUP: the terminal is not its
  // controlling one). Nothing more is shown.
  void closeTerminal();
  // Reads until the program has closed the terminal, then waits for it. Its
  // status; a program still running after deadlineMs (0: no deadline) is
  // killed (128 + 9).
  int finish(int deadlineMs = 0);

 private:
  // Reads once what is there, waiting at most ms (-1 without end); false
  // once the program has closed its end.
  bool readSome(int ms);

  int master_ = -1;
  int child_ = -1;
  std::string shown_;
};

// A program run to its end on a terminal: the session's output and status.
TerminalRun runOnTerminal(const std::vector<std::string>& argv, const std::string& workDir,
                          const std::vector<std::string>& environment);

}  // namespace sysio::test

#pragma once
// Test support: the one way tests run a built program (tarvelin, bbsdata, a
// generator): a separate process in a chosen directory, with what it printed
// and its exit status captured. What it printed reads as lines end in "\n"
// on every host: a host whose C library writes text lines with "\r\n" has
// them turned back. An environment change ("NAME=value" sets, "NAME"
// removes) is made to the test's own environment while the program starts,
// so that it inherits it, and undone at once.

#include <string>
#include <vector>

#include "sysio/testing/child_process.h"

namespace testsupport {

// status -1: the program could not be started or waited for; err then ends
// with the host's reason.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Where a program's standard output and error are captured. Left empty,
// beside its working directory under a name counted within this process;
// copies of one process (spawnChild) would count alike, so each names its own.
struct Captures {
  std::string out;
  std::string err;
};

// A program started and not yet waited for, so that two can run at once.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::string& workDir, const sysio::test::ProgramSetup& setup = {},
                 const std::vector<std::string>& environment = {}, const Captures& captures = {});
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;
  ~RunningProgram();
  // With a deadline (milliseconds), a program still running then is killed
  // and its status is 128 + 9: a program that must not hang fails the test.
  Outcome wait(int deadlineMs = 0);
  // What the program has written to standard error so far, while it runs.
  std::string errorsSoFar() const;
  // The process id, while it has not been waited for.
  int process() const { return child_; }
  void stop(sysio::test::StopSignal signal) const { sysio::test::stopChild(child_, signal); }
  // Ends a program that runs until it is stopped (a watch) at once, as
  // killChild does, where the test has no stop signal to send it or is done
  // with it; its status is then 128 + 9.
  Outcome kill();

 private:
  int child_ = -1;
  std::string outPath_, errPath_;
  std::string failure_;  // why the start failed, when it did
};

Outcome runProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& workDir, const sysio::test::ProgramSetup& setup = {},
                   int deadlineMs = 0, const std::vector<std::string>& environment = {});

// Splits output into its lines (without their line ends).
std::vector<std::string> linesOf(const std::string& text);

}  // namespace testsupport

#pragma once
// Child processes for tests of contention between nodes: each child is a copy
// of the test process running one function, as another node would run.

#include <functional>
#include <string>
#include <vector>

namespace sysio::test {

// Runs body in a new process; its return value becomes the exit status.
int spawnChild(const std::function<int()>& body);
// Waits for the child; its exit status, or 128 + signal when it was killed.
int waitChild(int child);
// Runs a built program (argv[0] is its path) in workDir, its standard output
// and error written to the files outPath and errPath (created or truncated),
// standard input empty. Returns the child for waitChild, or -1 when it could
// not be started. For end-to-end tests of the programs, several at once.
int startProgram(const std::vector<std::string>& argv, const std::string& workDir,
                 const std::string& outPath, const std::string& errPath);
// Ends the child at once (SIGKILL), as a node that crashes mid-transfer.
void killChild(int child);

// What a finished child used itself (not its own children), for benchmarks
// that hold whole programs against each other.
struct ChildUsage {
  int status = -1;  // as waitChild gives it
  double userSeconds = 0;
  double systemSeconds = 0;
  long peakResidentKiB = 0;
};
ChildUsage waitChildUsage(int child);

}  // namespace sysio::test

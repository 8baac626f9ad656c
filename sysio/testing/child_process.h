#pragma once
// Child processes for tests of contention between nodes: a copy of the test
// process running one function, as another node would run, where the host
// can copy a process, and a built program started anew on every host.
// Threads: test support, for a test's main thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sysio::test {

// True where the host can copy a running process (POSIX's fork). Windows
// cannot: a test that needs spawnChild skips there, or plays the other node
// with a built program through startProgram.
bool canCopyProcess();
// Runs body in a new process; its return value becomes the exit status.
// -1 where canCopyProcess is false.
int spawnChild(const std::function<int()>& body);
// Waits for the child; its exit status, or 128 + signal when it was killed
// (128 + 9 after killChild on every host). A child is waited for once: -1
// for one already waited for.
int waitChild(int child);
// The signals a scheduled event or a shell uses to stop a program.
enum class StopSignal { Terminate, Interrupt, HangUp };

// How a started program finds its process, beyond the directory and the
// captured output: what a careless shell, a quota or nohup hands it. On
// Windows a closed descriptor is a standard handle not given, and a file-size
// limit or an ignored signal has no form: startProgram refuses the setup.
struct ProgramSetup {
  std::vector<int> closedDescriptors;      // of 0, 1, 2: closed, as the shell's 2>&-
  std::uint64_t fileSizeLimit = 0;         // RLIMIT_FSIZE in bytes; 0 keeps the test's own
  std::vector<StopSignal> ignoredSignals;  // inherited as ignored, as under nohup
};

// As waitChild, but a child still running after milliseconds is ended at once
// (as killChild does) and reported so (128 + 9): a test of something that
// must not hang fails instead of hanging.
int waitChildFor(int child, int milliseconds);
// Runs a built program (argv[0] is its path) in workDir, its standard output
// and error written to the files outPath and errPath (created or truncated),
// standard input empty, then changed as setup says. Returns the child for
// waitChild, or -1 when it could not be started (on Windows also when the
// program, workDir or a capture is not there to be had; POSIX reports those
// as a child ending with 127). For end-to-end tests of the programs, several
// at once. Every stop signal starts at its default action unless setup
// ignores it, whatever the test itself inherited.
int startProgram(const std::vector<std::string>& argv, const std::string& workDir,
                 const std::string& outPath, const std::string& errPath,
                 const ProgramSetup& setup = {});
// The host's reason for this thread's last -1 from startProgram, waitChild
// or waitChildFor, in words a test prints: a program that never ran or was
// never reaped says why. Each of those calls clears it first, so that a
// program's own exit status of -1 brings no stale reason along.
std::string childFailure();
// Ends the child at once (SIGKILL, TerminateProcess), as a node that crashes
// mid-transfer: its handles close and its locks go.
void killChild(int child);
// Sends the child a stop signal, as an operator or a scheduler would. On
// Windows every signal is a Ctrl-Break to the program's own process group,
// which reaches it only when it shares the test's console.
void stopChild(int child, StopSignal signal);

// A handshake between a test and its child through a file that appears:
// raiseFlag creates it; awaitFlag looks for it every millisecond and answers
// false when it has not appeared within milliseconds.
void raiseFlag(const std::string& path);
bool awaitFlag(const std::string& path, int milliseconds);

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

#include "sysio/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "sysio/error.h"
#include "sysio/process_guard.h"

namespace sysio {
namespace {

// Kept apart from sysioState: the exit hook reads it after every reset a
// test may make, and it is set once per process.
const char* checkingProgram = nullptr;
int statusOnFailure = 1;
int notedReason = 0;

void closeStandardOutput() {
  if (standardOutputWasClosed()) return;
  const bool failedBefore = std::ferror(stdout) != 0;
  errno = 0;
  // The reason a flush kept comes first; otherwise a stream whose write
  // failed keeps the unwritten bytes, and the close tells the reason afresh.
  const bool closeFailed = std::fclose(stdout) != 0;
  const int reason = notedReason != 0 ? notedReason : closeFailed ? errno : 0;
  if (!failedBefore && !closeFailed && notedReason == 0) return;
  if (reason != 0)
    std::fprintf(stderr, "%s: write error: %s\n", checkingProgram, reasonText(reason));
  else
    std::fprintf(stderr, "%s: write error\n", checkingProgram);
  std::fflush(stderr);
  std::_Exit(statusOnFailure);
}

}  // namespace

void checkStandardOutputAtExit(const char* program, int failureStatus) {
  if (checkingProgram != nullptr) return;
  checkingProgram = program;
  statusOnFailure = failureStatus;
  std::atexit(closeStandardOutput);
}

void putStandardOutput(std::string_view bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
    noteStandardOutputFailure(errno);
}

int flushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0) noteStandardOutputFailure(errno);
  return notedReason != 0 ? notedReason : std::ferror(stdout) != 0 ? EIO : 0;
}

void noteStandardOutputFailure(int reason) {
  if (notedReason == 0) notedReason = reason != 0 ? reason : EIO;
}

}  // namespace sysio

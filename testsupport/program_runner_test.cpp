#include "testsupport/program_runner.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/temp_dir.h"

namespace testsupport {
namespace {

// A program that never ran must say why: a bare status of -1 left a failed
// end-to-end test under load with nothing to go on. POSIX starts the child
// and it ends with 127, as a shell's "could not run"; Windows refuses the
// start, and the Outcome then carries the host's reason.
TEST(ProgramRunnerTest, AProgramThatCannotRunSaysWhy) {
  const TempDir dir;
  const std::string missing = dir.at("no-such-program");
  const Outcome r = runProgram(missing, {"an argument"}, dir.str());
  if (r.status == -1) {
    EXPECT_NE(r.err.find("starting " + missing + ": "), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.status, 127) << r.err;
  }
}

}  // namespace
}  // namespace testsupport

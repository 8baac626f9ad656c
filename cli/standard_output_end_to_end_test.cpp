// Both programs with standard output on a full disk: results that were not
// written must not end as though they were, whether the writes failed while
// the program ran or only when it closed its output.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/end_to_end_fixture.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

struct FullCase {
  const char* program;
  std::vector<std::string> args;
  int status;
};

class FullOutputTest : public BbsdataTest {
 protected:
  void SetUp() override {
    TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::FullDevice);
    // Enough users that a listing fills the output's buffer many times over.
    testsupport::SampleSystem s = testsupport::completeDemoSystem("");
    for (int u = 0; u < 3000; ++u)
      s.users.push_back({"User " + std::to_string(u), "", "Springfield", "IL"});
    testsupport::writeSampleSystem(s, system(), work());
  }

  // The program run with its standard output on /dev/full.
  Outcome onFullDevice(const FullCase& c) const {
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full", c.program};
    args.insert(args.end(), c.args.begin(), c.args.end());
    return runProgram("/bin/sh", args, work());
  }
};

TEST_F(FullOutputTest, AFailedWriteOfTheResultsIsSaidAndFails) {
  const FullCase cases[] = {
      {BBSDATA_BINARY, {"--json", "users"}, 3},
      {BBSDATA_BINARY, {"users"}, 3},
      {BBSDATA_BINARY, {"whoson"}, 3},
      {BBSDATA_BINARY, {"lookup", "smitty"}, 3},
      {BBSDATA_BINARY, {"index", "rebuild"}, 3},
      {BBSDATA_BINARY, {"--help"}, 3},
      {BBSDATA_BINARY, {"index", "add", "--help"}, 3},
      {BBSDATA_BINARY, {"--version"}, 3},
      {TARVELIN_BINARY, {"--help"}, 1},
      {TARVELIN_BINARY, {"--version"}, 1},
  };
  for (const FullCase& c : cases) {
    std::string label = c.program;
    for (const std::string& a : c.args) label += " " + a;
    const Outcome r = onFullDevice(c);
    const std::string program = c.program == std::string(BBSDATA_BINARY) ? "bbsdata" : "tarvelin";
    EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
    EXPECT_TRUE(r.err.ends_with(program + ": write error: No space left on device\n"))
        << label << "\n"
        << r.err;
  }
}

// tarvelin's fatal errors go to standard output, as the BBS's utilities
// wrote them: lost there, they are said on standard error.
TEST_F(FullOutputTest, ALostFatalErrorIsSaid) {
  testsupport::writeText(at("TARVELIN.CFG"),
                         "x\r\ny\r\n" + dir.at("nowhere") + "\r\nONLINE.TXT\r\nNOALIAS\r\n");
  const Outcome r = onFullDevice({TARVELIN_BINARY, {}, 1});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "tarvelin: write error: No space left on device\n");
}

}  // namespace
}  // namespace cli::test

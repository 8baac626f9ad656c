// What both programs show a terminal: colour and a cleared screen, unless the
// user asks for plain text with NO_COLOR (set and not empty) or TERM=dumb.

#include <gtest/gtest.h>

#include "cli/end_to_end_fixture.h"
#include "sysio/testing/pseudo_terminal.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

struct ColourCase {
  std::vector<std::string> environment;
  bool colour;
};

const std::vector<ColourCase> colourCases = {
    {{"TERM=xterm", "NO_COLOR"}, true},    {{"TERM=xterm", "NO_COLOR="}, true},  // empty: not asked
    {{"TERM=xterm", "NO_COLOR=1"}, false}, {{"TERM=dumb", "NO_COLOR"}, false},
    {{"TERM", "NO_COLOR"}, true},
};

std::string describe(const ColourCase& c) {
  std::string text;
  for (const std::string& e : c.environment) text += e + " ";
  return text;
}

bool hasEscape(const std::string& shown) { return shown.find('\x1b') != std::string::npos; }

// tarvelin without its configuration: the light-red message on a cleared
// screen, or the plain one.
TEST_F(BbsdataTest, TarvelinErrorOnATerminalHonoursTheUsersWordOnColour) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::PseudoTerminal);
  for (const ColourCase& c : colourCases) {
    SCOPED_TRACE(describe(c));
    const sysio::test::TerminalRun r =
        sysio::test::runOnTerminal({TARVELIN_BINARY}, work(), c.environment);
    ASSERT_EQ(r.status, 1) << r.shown;
    EXPECT_NE(r.shown.find("ERROR: TARVELIN.CFG does not exist!"), std::string::npos) << r.shown;
    EXPECT_EQ(hasEscape(r.shown), c.colour) << r.shown;
  }
}

TEST_F(BbsdataTest, PreviewOnATerminalHonoursTheUsersWordOnColour) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::PseudoTerminal);
  testsupport::writeText(at("ONLINE.TXT"), "@X0AHello@PAUSE@");
  for (const ColourCase& c : colourCases) {
    SCOPED_TRACE(describe(c));
    const sysio::test::TerminalRun r = sysio::test::runOnTerminal(
        {BBSDATA_BINARY, "preview", at("ONLINE.TXT")}, work(), c.environment);
    ASSERT_EQ(r.status, 0) << r.shown;
    EXPECT_NE(r.shown.find("Hello"), std::string::npos) << r.shown;
    EXPECT_EQ(hasEscape(r.shown), c.colour) << r.shown;
  }
}

}  // namespace
}  // namespace cli::test

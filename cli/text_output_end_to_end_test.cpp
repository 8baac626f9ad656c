// What the text listings show: aligned columns under a header on a terminal,
// tab-separated rows elsewhere, and code page 437 in UTF-8 where the locale
// asks for UTF-8.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/end_to_end_fixture.h"
#include "datafiles/name_index.h"
#include "sysio/testing/pseudo_terminal.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

// gtest builds a new fixture for each test, so both start from the same two users and two nodes.
class TextOutputTest : public BbsdataTest {
 protected:
  TextOutputTest() {
    testsupport::SampleSystem s;
    // The second user brings the awkward values: an empty alias, and bytes 0x81 and 0xB0, which
    // code page 437 shows as u with diaeresis and a light shade.
    s.users = {{"Sysop", "The Operator", "Duluth", "MN", 7},
               {"J\x81rgen", "", "M\x81nchen \xB0", "BY", 12345}};
    s.nodes = {"SYSOP", ""};
    writeSystem(s);
  }
  // bbsdata --system <system> args..., under the environment changes given.
  Outcome inEnvironment(const std::vector<std::string>& environment,
                        const std::vector<std::string>& args) const {
    // Bare names clear the caller's locale variables; a case's own settings follow, so that they
    // prevail over the clearing.
    std::vector<std::string> changes{"LC_ALL", "LC_CTYPE", "LANG"};
    changes.insert(changes.end(), environment.begin(), environment.end());
    std::vector<std::string> argv{"--system", system()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(BBSDATA_BINARY, argv, work(), {}, 0, changes);
  }
  std::string onTerminal(const std::vector<std::string>& args,
                         const std::vector<std::string>& environment) const {
    std::vector<std::string> argv{BBSDATA_BINARY, "--system", system()};
    argv.insert(argv.end(), args.begin(), args.end());
    const sysio::test::TerminalRun r = sysio::test::runOnTerminal(argv, work(), environment);
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
    // void.
    EXPECT_EQ(r.status, 0) << r.shown;
    return r.shown;
  }
};

TEST_F(TextOutputTest, CodePageIsShownInUtf8WhereTheLocaleIsUtf8) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::LocaleVariables);
  const std::string utf8 = "2\tJ\xC3\xBCrgen\t\tM\xC3\xBCnchen \xE2\x96\x91\tBY\t12345\n";
  // Outside UTF-8, 0x81 could act as a control on an 8-bit terminal.
  const std::string stored = "2\tJ\\x81rgen\t\tM\\x81nchen \xB0\tBY\t12345\n";
  struct Case {
    std::vector<std::string> environment;
    const std::string& shown;
  };
  const Case cases[] = {
      {{"LANG=C.UTF-8"}, utf8},
      {{"LANG=de_DE.utf8@euro"}, utf8},
      {{"LC_CTYPE=en_US.UTF-8", "LANG=C"}, utf8},
      {{"LC_ALL=C", "LANG=C.UTF-8"}, stored},  // LC_ALL wins
      {{"LC_ALL=", "LANG=C.UTF-8"}, utf8},     // empty: not set
      {{"LANG=de_DE.ISO-8859-1"}, stored},
      {{}, stored},
  };
  for (const Case& c : cases) {
    const Outcome r = inEnvironment(c.environment, {"users"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(linesOf(r.out).at(1) + "\n", c.shown)
        << (c.environment.empty() ? "" : c.environment[0]);
  }
}

// An 8-bit terminal outside a UTF-8 locale takes 0x9B for CSI: a state of
// "IL" 0x9B "8m" made everything after it invisible. There such bytes are
// escaped, in every command that shows stored text; in UTF-8 they are the
// code page's characters.
TEST_F(TextOutputTest, UpperControlsAreEscapedOutsideUtf8) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::LocaleVariables);
  testsupport::SampleSystem s;
  s.users = {{"Caller", "", "Chicago",
              "IL\x9B"
              "8m",
              3}};
  s.nodes = {"CALLER",
             "X\x9B"
             "8m"};
  s.unread = {{1,
               "R\x9B"
               "8m"}};
  writeSystem(s);
  struct Case {
    std::vector<std::string> command;
    const char* stored;  // the field as stored, before 0x9B
  };
  const Case cases[] = {{{"users"}, "IL"},
                        {{"nodes"}, "X"},
                        {{"whoson"}, "IL"},
                        {{"peek", "1"}, "R"},
                        {{"receive", "1"}, "R"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command[0]);
    for (const bool utf8 : {false, true}) {
      const Outcome r = inEnvironment({utf8 ? "LANG=C.UTF-8" : "LANG=C"}, c.command);
      ASSERT_EQ(r.status, 0) << r.err;
      const std::string shown = std::string(c.stored) + (utf8 ? "\xC2\xA2" : "\\x9b") + "8m";
      EXPECT_NE(r.out.find(shown), std::string::npos) << (utf8 ? "UTF-8: " : "C: ") << r.out;
      EXPECT_EQ(r.out.find('\x9B'), std::string::npos) << r.out;
      if (c.command[0] == "receive") {
        ASSERT_EQ(onSystem({"send", "--raw", "1",
                            "R\x9B"
                            "8m"})
                      .status,
                  0);
      }
    }
  }
}

TEST_F(TextOutputTest, ATerminalGetsAlignedColumnsUnderAHeader) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::PseudoTerminal);
  const std::string users = onTerminal({"users"}, {"LANG=C.UTF-8", "LC_ALL", "LC_CTYPE"});
  // Each character one column, whatever its bytes; numbers to the right.
  EXPECT_EQ(users,
            "USER  REAL NAME  ALIAS         CITY       STATE  ACTIVITY\r\n"
            "   1  Sysop      The Operator  Duluth     MN            7\r\n"
            "   2  J\xC3\xBCrgen                   M\xC3\xBCnchen \xE2\x96\x91  BY        "
            "12345\r\n");
  EXPECT_EQ(onTerminal({"nodes"}, {}),
            "NODE  USER NAME  UNREAD\r\n"
            "   1  SYSOP           0\r\n"
            "   2                  0\r\n");
  ASSERT_EQ(onSystem({"index", "add", "Sysop", "1"}).status, 0);
  const std::string slot = std::to_string(datafiles::homeSlot(datafiles::nameHash("Sysop")));
  EXPECT_EQ(
      onTerminal({"index", "find", "sysop"}, {}),
      "USER  " + std::string(slot.size() - 4, ' ') + "SLOT  NAME\r\n   1  " + slot + "  Sysop\r\n");
  // JSON is for programs, on a terminal too.
  EXPECT_EQ(onTerminal({"--json", "nodes"}, {}).find("NODE"), std::string::npos);
}

}  // namespace
}  // namespace cli::test

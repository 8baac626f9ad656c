// How bbsdata meets a sysop at the command line: the usage when no command
// is given, help that fits a terminal and says everything in words, value
// errors in the domain's words, a text read from standard input.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/end_to_end_fixture.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

using nlohmann::json;

TEST_F(BbsdataTest, WithoutACommandTheUsageIsShown) {
  const Outcome r = bbsdata({});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Usage: bbsdata"), std::string::npos) << r.err;
  for (const char* command : {"users", "lookup", "index", "send", "preview"})
    EXPECT_NE(r.err.find("\n  " + std::string(command) + " "), std::string::npos) << command;
  EXPECT_EQ(r.err.find("subcommand is required"), std::string::npos) << r.err;
  // Global options alone choose no command either.
  EXPECT_EQ(bbsdata({"--json"}).err, r.err);
}

TEST_F(BbsdataTest, ValueErrorsAreSaidInTheDomainsWords) {
  writeSystem(testsupport::completeDemoSystem(""));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"pending", "add", "John Smith", "1", "40000"},
       "bbsdata: DELTA must be between -32768 and 32767\n"},
      {{"pending", "add", "John Smith", "1", "1x"},
       "bbsdata: DELTA must be a whole number between -32768 and 32767\n"},
      {{"pending", "show", "John Smith", "0"}, "bbsdata: CONF must be between 1 and 32767\n"},
      {{"send", "0", "x"}, "bbsdata: NODE must be between 1 and 32767\n"},
      {{"receive", "--wait", "4000", "1"}, "bbsdata: --wait must be between 0 and 3600\n"},
      {{"index", "add", "Name", "65535"}, "bbsdata: USER must be between 1 and 65534\n"},
      {{"headers", "find", "7", "x"},
       "bbsdata: KEY must be a whole number between -2147483648 and 2147483647\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = onSystem(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.message);
  }
}

// Every line of every help fits 80 columns and carries no parser labels.
TEST_F(BbsdataTest, HelpFitsATerminalAndSaysEverythingInWords) {
  std::vector<std::vector<std::string>> commands = {{}};
  commands.insert(commands.end(), everyCommand().begin(), everyCommand().end());
  for (std::vector<std::string> args : commands) {
    args.push_back("--help");
    const Outcome r = bbsdata(args);
    ASSERT_EQ(r.status, 0);
    for (const std::string& line : linesOf(r.out)) {
      EXPECT_LE(line.size(), 80u) << args[0] << ": " << line;
      for (const char* label : {"REQUIRED", ":{", " in [", "INT:"})
        EXPECT_EQ(line.find(label), std::string::npos) << args[0] << ": " << line;
      // The parser names a value's type after the name: "NAME TEXT".
      std::istringstream names(line.substr(0, 30));
      std::string name, type;
      if (line.rfind("  ", 0) == 0 && names >> name >> type) {
        for (const char* label : {"TEXT", "INT", "UINT"}) {
          EXPECT_NE(type, label) << args[0] << ": " << line;
        }
      }
    }
    if (args.size() > 1) {
      for (const char* global : {"--system", "--json", "--drive"}) {
        EXPECT_NE(r.out.find(global), std::string::npos) << args[0] << " " << global;
      }
    }
  }
  const Outcome find = bbsdata({"headers", "find", "--help"});
  EXPECT_NE(find.out.find("no record has KEY"), std::string::npos) << find.out;
}

TEST_F(BbsdataTest, SendReadsADashAsStandardInput) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::FullDevice);  // its shell redirects the input
  writeSystem(testsupport::completeDemoSystem(""));
  testsupport::writeText(at("notice.txt"), "Down at noon\n");
  const Outcome r = runProgram(
      "/bin/sh",
      {"-c", "exec \"$0\" --system \"$1\" send 3 - < notice.txt", BBSDATA_BINARY, system()},
      work());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(json::parse(onSystem({"--json", "peek", "3"}).out)["text"],
            "Chat later? -- MariaDown at noon\n");
}

TEST_F(BbsdataTest, ATextNoRingCanHoldIsSaidSo) {
  writeSystem(testsupport::completeDemoSystem(""));
  const Outcome r = onSystem({"send", "1", std::string(1100, 'x')});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "bbsdata: a ring holds at most 1023 bytes; the text has 1100\n");
}

}  // namespace
}  // namespace cli::test

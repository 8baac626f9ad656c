// bbsdata's exit statuses, which an event script acts on: 0 done, 1 the data
// says no, 2 the command line is wrong, 3 the files could not be used. Each
// class is pinned by commands of several groups, so that a script can tell
// "no such user" from "wrong directory".

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/end_to_end_fixture.h"
#include "testsupport/file_bytes.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;

struct StatusCase {
  std::vector<std::string> args;  // run with --system <the demo system> before them
  int status;
};

class ExitStatusTest : public BbsdataTest {
 protected:
  void SetUp() override { writeSystem(testsupport::completeDemoSystem("")); }

  void expectStatuses(const std::vector<StatusCase>& cases) const {
    for (const StatusCase& c : cases) {
      std::string label;
      for (const std::string& a : c.args) label += a + " ";
      const Outcome r = onSystem(c.args);
      EXPECT_EQ(r.status, c.status) << label << "\n" << r.err;
      // Whatever goes wrong is said; what succeeds says nothing.
      EXPECT_EQ(r.err.empty(), c.status == 0) << label << "\n" << r.err;
    }
  }
};

TEST_F(ExitStatusTest, DoneIsZero) {
  expectStatuses({{{"users"}, 0},
                  {{"lookup", "smitty"}, 0},
                  {{"index", "check"}, 0},
                  {{"send", "3", "hello"}, 0},
                  {{"receive", "1"}, 0},  // an empty ring is no refusal
                  {{"headers", "find", "7", "1201"}, 0}});
}

TEST_F(ExitStatusTest, WhatTheDataRefusesIsOne) {
  expectStatuses({
      {{"lookup", "nobody"}, 1},
      {{"index", "find", "nobody"}, 1},
      {{"index", "add", "John Smith", "2"}, 1},  // there already
      {{"index", "add", "Someone", "99"}, 1},    // no user 99
      {{"index", "remove", "nobody"}, 1},
      {{"send", "99", "hello"}, 1},                // no node 99
      {{"send", "3", std::string(1010, 'x')}, 1},  // the unread line leaves less room
      {{"pending", "show", "nobody", "2"}, 1},
      {{"pending", "show", "John Smith", "9"}, 1},  // beyond MCONF.DAT
      {{"stamp", "John Smith", "nobody", "1"}, 1},
      {{"headers", "find", "7", "99999"}, 1},
      {{"init-system"}, 1},  // SYSDAT1.DAT is there
  });
}

TEST_F(ExitStatusTest, AnIndexCheckThatFindsProblemsIsOne) {
  ASSERT_EQ(onSystem({"index", "add", "Ghost", "1"}).status, 0);
  const Outcome r = onSystem({"index", "check"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("Ghost"), std::string::npos) << r.out;
}

TEST_F(ExitStatusTest, UsageErrorsAreTwo) {
  expectStatuses({{{"no-such-command"}, 2},
                  {{"lookup"}, 2},
                  {{"send", "0", "x"}, 2},
                  {{"--drive", "C", "users"}, 2},
                  {{"--drive", "C=relative", "users"}, 2}});
  const Outcome environment = runProgram(BBSDATA_BINARY, {"--system", system(), "users"}, work(),
                                         {}, 0, {"TARVELIN_DRIVES=C=relative"});
  EXPECT_EQ(environment.status, 2) << environment.err;
}

TEST_F(ExitStatusTest, FilesThatCannotBeUsedAreThree) {
  const std::string missing = dir.at("nonexistent");
  // A directory where a data file belongs cannot be opened, for a lasting reason.
  fs::remove(systemFile("MWORK/USERS.SPM"));
  fs::create_directory(systemFile("MWORK/USERS.SPM"));
  const std::vector<std::vector<std::string>> withoutSystem = {
      {"--system", missing, "lookup", "smitty"},
      {"--system", missing, "users"},
      {"--system", missing, "index", "add", "Someone", "1"},
  };
  for (const std::vector<std::string>& args : withoutSystem) {
    const Outcome r = bbsdata(args);
    EXPECT_EQ(r.status, 3) << args[2] << "\n" << r.err;
    EXPECT_NE(r.err.find("no such file"), std::string::npos) << r.err;
  }
  expectStatuses({
      {{"pending", "show", "John Smith", "2"}, 3},
      {{"pending", "add", "John Smith", "2", "1"}, 3},
      {{"headers", "find", "3", "1"}, 3},  // conference 3 has no header file
      {{"preview", "NOFILE.TXT"}, 3},
      {{"copy", "NOFILE.TXT", "copy.txt"}, 3},
      {{"copy", systemFile("MWORK/USERS.DAT"), dir.at("nonexistent/USERS.DAT")}, 3},
      {{"whoson", "--html", dir.at("nonexistent/whoson.html")}, 3},
  });
}

}  // namespace
}  // namespace cli::test

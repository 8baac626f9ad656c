#pragma once
// The fixture of bbsdata's end-to-end tests: a fresh working directory with a
// generated system beneath it, and the built programs run there.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/program_runner.h"
#include "testsupport/sample_system.h"
#include "testsupport/temp_dir.h"

namespace cli::test {

using testsupport::linesOf;
using testsupport::Outcome;
using testsupport::RunningProgram;
using testsupport::runProgram;

class BbsdataTest : public ::testing::Test {
 protected:
  BbsdataTest() { std::filesystem::create_directories(work()); }

  // The directory the programs run in, and the system directory inside it.
  std::string work() const { return dir.at("work"); }
  std::string system() const { return dir.at("work/bbs"); }
  std::string at(const std::string& relative) const { return dir.at("work/" + relative); }

  Outcome bbsdata(const std::vector<std::string>& args) const {
    return runProgram(BBSDATA_BINARY, args, work());
  }
  // bbsdata --system <system> args...
  Outcome onSystem(std::vector<std::string> args) const {
    args.insert(args.begin(), {"--system", system()});
    return bbsdata(args);
  }
  // onSystem with LC_ALL=locale, as a sysop's terminal would type the
  // arguments, whatever the test's own locale ("C.UTF-8", "C").
  Outcome inLocale(const std::string& locale, std::vector<std::string> args) const {
    args.insert(args.begin(), {"--system", system()});
    return runProgram(BBSDATA_BINARY, args, work(), {}, 0, {"LC_ALL=" + locale});
  }
  void writeSystem(const testsupport::SampleSystem& s) const {
    testsupport::writeSampleSystem(s, system(), "");
  }
  // The host path of a file of the system directory ("MWORK/USERS.SPM").
  std::string systemFile(const std::string& relative) const { return system() + "/" + relative; }

  testsupport::TempDir dir;
};

// Every command and subcommand of bbsdata, as typed: the tests that go
// through each one's help take them from here.
inline const std::vector<std::vector<std::string>>& everyCommand() {
  static const std::vector<std::vector<std::string>> commands = {{"users"},
                                                                 {"nodes"},
                                                                 {"whoson"},
                                                                 {"lookup"},
                                                                 {"index"},
                                                                 {"index", "find"},
                                                                 {"index", "add"},
                                                                 {"index", "rename"},
                                                                 {"index", "remove"},
                                                                 {"index", "check"},
                                                                 {"index", "rebuild"},
                                                                 {"send"},
                                                                 {"receive"},
                                                                 {"peek"},
                                                                 {"init-system"},
                                                                 {"new-node"},
                                                                 {"pending"},
                                                                 {"pending", "show"},
                                                                 {"pending", "add"},
                                                                 {"pending", "add-all"},
                                                                 {"stamp"},
                                                                 {"headers"},
                                                                 {"headers", "find"},
                                                                 {"copy"},
                                                                 {"preview"}};
  return commands;
}

}  // namespace cli::test

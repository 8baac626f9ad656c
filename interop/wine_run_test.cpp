// A Windows program started as the interop roles start it, through
// scripts/wine_run.sh, with a stand-in for Wine on PATH: a session that
// cannot be booted must say so, with a status no program of the build ends
// with, while the program's own status and output come through unchanged.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "interop/interop_roles.h"
#include "testsupport/environment_change.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace interop {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;  // the test's, as GoogleTest takes it
  int serverStatus;  // the stand-in wineserver's: 0 it started, 2 one was up
  int bootStatus;    // wineboot's, which prints nothing
  int status;
  std::string out;
  std::vector<std::string> err;  // parts of it
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WineRunTest : public testing::TestWithParam<Case> {
 protected:
  // wine64 and wineserver as shell scripts in bin: the server ends with
  // serverStatus, wineboot with bootStatus, and the program prints its
  // arguments and ends with 3.
  void standInWine(const Case& c) const {
    const std::string bin = dir.at("bin");
    fs::create_directories(bin);
    testsupport::writeText(bin + "/wineserver",
                           "#!/bin/sh\nexit " + std::to_string(c.serverStatus) + "\n");
    testsupport::writeText(bin + "/wine64", "#!/bin/sh\n[ \"$1\" = wineboot ] && exit " +
                                                std::to_string(c.bootStatus) +
                                                "\necho \"ran $*\"\nexit 3\n");
    for (const char* name : {"/wineserver", "/wine64"})
      fs::permissions(bin + name, fs::perms::owner_all, fs::perm_options::add);
  }

  testsupport::TempDir dir;
};

TEST_P(WineRunTest, ABootThatFailsIsToldAndTheProgramsOwnEndPassesThrough) {
  const Case& c = GetParam();
  standInWine(c);
  const char* path = std::getenv("PATH");
  const testsupport::EnvironmentChange change(
      {"PATH=" + dir.at("bin") + (path == nullptr ? "" : std::string(":") + path)});
  const Side windows{"windows", "W", {WINE_RUN, dir.at("prefix")}, "BBSDATA.EXE", "TARVELIN.EXE"};
  const testsupport::Outcome o =
      runOn(windows, windows.bbsdata, {"pending", "add"}, dir.str(), dir.at("captures"));
  EXPECT_EQ(o.status, c.status) << o.out << o.err;
  EXPECT_EQ(o.out, c.out);
  for (const std::string& part : c.err) EXPECT_NE(o.err.find(part), std::string::npos) << o.err;
  if (c.err.empty()) {
    EXPECT_EQ(o.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, WineRunTest,
    testing::Values(Case{"BootFails",
                         0,
                         1,
                         125,
                         "",
                         {"wine_run.sh: wineboot in ", " ended with 1 before BBSDATA.EXE ran\n"}},
                    Case{"NewSession", 0, 0, 3, "ran BBSDATA.EXE pending add\n", {}},
                    Case{"SessionUp", 2, 1, 3, "ran BBSDATA.EXE pending add\n", {}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace interop

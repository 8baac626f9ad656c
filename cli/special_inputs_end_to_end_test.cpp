// The built programs meeting inputs that are not regular files: a FIFO or a
// directory where the configuration, a data file, a display file or a copy's
// source belongs. Each is refused at once; none may hang a scheduled event.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/end_to_end_fixture.h"
#include "sysio/testing/test_files.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;

// A FIFO without a writer would hold a blocking open for ever.
constexpr int deadlineMs = 10000;

TEST_F(BbsdataTest, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::SpecialFiles);
  enum class Kind { Fifo, Directory };
  struct Case {
    const char* special;  // relative to the working directory
    Kind kind;
    bool tarvelin;  // else bbsdata
    std::vector<std::string> args;
    int status;
    std::string message;  // in the output (tarvelin's fatal error) or the errors
  };
  const std::string users = system() + "/MWORK/USERS.DAT";
  const Case cases[] = {
      {"TARVELIN.CFG",
       Kind::Fifo,
       true,
       {},
       1,
       "ERROR: TARVELIN.CFG does not exist! We can't find it."},
      {"TARVELIN.CFG",
       Kind::Directory,
       true,
       {},
       1,
       "ERROR: TARVELIN.CFG does not exist! We can't find it."},
      {"bbs/MWORK/USERS.DAT", Kind::Fifo, true, {}, 1, "USERS.DAT (not a regular file)"},
      {"bbs/MWORK/USERS.DAT",
       Kind::Fifo,
       false,
       {"--system", system(), "users"},
       3,
       "USERS.DAT (not a regular file)"},
      // The configuration only names the default system directory: without
      // it the current directory is the system, which holds no users.
      {"TARVELIN.CFG", Kind::Fifo, false, {"users"}, 3, "no such file"},
      {"SHOW.TXT",
       Kind::Fifo,
       false,
       {"preview", at("SHOW.TXT")},
       3,
       "bbsdata: cannot open " + at("SHOW.TXT") + ": not a regular file\n"},
      {"SHOW.TXT",
       Kind::Directory,
       false,
       {"preview", at("SHOW.TXT")},
       3,
       "bbsdata: cannot open " + at("SHOW.TXT") + ": Is a directory\n"},
      {"SOURCE",
       Kind::Fifo,
       false,
       {"copy", at("SOURCE"), at("TARGET")},
       3,
       "TARGET: cannot open " + at("SOURCE") + ": not a regular file\n"},
  };
  for (const Case& c : cases) {
    const std::string path = at(c.special);
    testsupport::writeSampleSystem(testsupport::demoSystem(at("ONLINE.TXT")), system(), work());
    fs::remove(path);
    if (c.kind == Kind::Fifo)
      ASSERT_TRUE(sysio::test::makeFifo(path));
    else
      fs::create_directory(path);
    const Outcome r =
        runProgram(c.tarvelin ? TARVELIN_BINARY : BBSDATA_BINARY, c.args, work(), {}, deadlineMs);
    SCOPED_TRACE(std::string(c.special) + (c.tarvelin ? " for tarvelin" : " for bbsdata"));
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE((c.tarvelin ? r.out + r.err : r.err).find(c.message), std::string::npos)
        << r.out << r.err;
    EXPECT_FALSE(fs::exists(at("ONLINE.TXT"))) << "no bulletin from a refused run";
    EXPECT_FALSE(fs::exists(at("TARGET")));
    fs::remove(path);
  }
}

}  // namespace
}  // namespace cli::test

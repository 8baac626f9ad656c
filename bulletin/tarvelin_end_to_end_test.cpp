// Runs the built tarvelin in fresh directories, as a scheduled event would.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"
#include "testsupport/program_runner.h"
#include "testsupport/sample_system.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Outcome;

// Google Test builds a new fixture for each test, so each one gets its own directory. The program
// runs inside it, which is why relative names such as TARVELIN.CFG and online.txt resolve there.
class TarvelinTest : public ::testing::Test {
 protected:
  // tarvelin args... in the test's directory; environment: assignments it is
  // started with ("NAME=value").
  Outcome run(const std::vector<std::string>& args = {},
              const std::vector<std::string>& environment = {}) const {
    return testsupport::runProgram(TARVELIN_BINARY, args, dir.str(), {}, 0, environment);
  }
  void config(const std::string& systemDir, const std::string& output, const std::string& mode) {
    testsupport::writeText(dir.at("TARVELIN.CFG"),
                           "x\r\ny\r\n" + systemDir + "\r\n" + output + "\r\n" + mode + "\r\n");
  }
  testsupport::TempDir dir;
};

TEST_F(TarvelinTest, WritesTheSampleBulletinSilently) {
  testsupport::writeSampleSystem(testsupport::demoSystem(dir.at("ONLINE.TXT")), dir.str(),
                                 dir.str());
  const Outcome r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  const std::string text = testsupport::readText(dir.at("ONLINE.TXT"));
  EXPECT_NE(text.find("@X0AJohn Smith"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 7), "@PAUSE@");
}

// --help and --version answer on standard output and touch no file; any
// other argument but --watch is refused with a word on standard error and
// touches no file either.
TEST_F(TarvelinTest, HelpAndVersionAnswerAndOtherArgumentsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // what standard output begins with
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, "Usage: tarvelin [--watch]\n", ""},
      {{"--version"}, 0, "tarvelin " TARVELIN_VERSION "\n", ""},
      {{"-x", "--version", "--help"}, 0, "tarvelin " TARVELIN_VERSION "\n", ""},
      {{"extra", "words"},
       1,
       "",
       "tarvelin: unknown argument extra; tarvelin --help lists the options\n"},
      {{"--watch", "--wacth"},
       1,
       "",
       "tarvelin: unknown argument --wacth; tarvelin --help lists the options\n"},
  };
  testsupport::writeSampleSystem(testsupport::demoSystem(dir.at("ONLINE.TXT")), dir.str(),
                                 dir.str());
  testsupport::writeText(dir.at("ONLINE.TXT"), "old");
  const std::vector<fs::path> before(fs::recursive_directory_iterator(dir.path()), {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << r.out;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(testsupport::readText(dir.at("ONLINE.TXT")), "old");
    const std::vector<fs::path> after(fs::recursive_directory_iterator(dir.path()), {});
    EXPECT_EQ(after, before) << "no file made";
  }
}

// A run every minute rewrote an unchanged bulletin, with a sync, every
// time: now the text is compared with the file in place first.
TEST_F(TarvelinTest, ABulletinWhoseTextDidNotChangeIsLeftAlone) {
  testsupport::SampleSystem sample = testsupport::demoSystem(dir.at("ONLINE.TXT"));
  testsupport::writeSampleSystem(sample, dir.str(), dir.str());
  ASSERT_EQ(run().status, 0);
  fs::last_write_time(dir.at("ONLINE.TXT"),
                      fs::file_time_type::clock::now() - std::chrono::hours(1));
  const auto old = fs::last_write_time(dir.at("ONLINE.TXT"));  // at the host's resolution
  Outcome r = run();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(fs::last_write_time(dir.at("ONLINE.TXT")), old);

  sample.nodes[1] = "Ken Adams";
  testsupport::writeUsersAndNodes(sample.users, sample.nodes, dir.str());
  EXPECT_EQ(run().status, 0);
  EXPECT_NE(fs::last_write_time(dir.at("ONLINE.TXT")), old);
  EXPECT_NE(testsupport::readText(dir.at("ONLINE.TXT")).find("@X0AKen Adams"), std::string::npos);
}

TEST_F(TarvelinTest, UpperCasedDosSettingsFindTheFiles) {
  // The directory is created in lower case while the configuration names it in upper case, so the
  // run has to match names without regard to case.
  testsupport::writeSampleSystem(testsupport::demoSystem(""), dir.at("bbs"), "");
  // A host directory with a drive of its own (Windows) keeps it.
  std::string upper = (dir.path().has_root_name() ? "" : "C:") + dir.str();
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 may have.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  config(upper + "\\BBS\\", "online.txt", "NOALIAS");
  EXPECT_EQ(run().status, 0);
  EXPECT_NE(testsupport::readText(dir.at("online.txt")).find("@X0AJohn Smith"), std::string::npos);
}

// Another local user who can create BBS/ beside the sysop's bbs/ must not
// feed the bulletin, nor receive the files the run creates.
TEST_F(TarvelinTest, SystemDirectoryAsConfiguredWinsOverAnUpperCaseDecoy) {
  // The test needs bbs and BBS to be two directories, so it is skipped on hosts that lack the
  // mapping.
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::DosPathMapping);
  testsupport::writeSampleSystem(testsupport::demoSystem(""), dir.at("bbs"), "");
  testsupport::SampleSystem decoy;
  decoy.users = {{"Decoy Caller", "", "Elsewhere", "XX"}};
  decoy.nodes = {"Decoy Caller"};
  testsupport::writeSampleSystem(decoy, dir.at("BBS"), "");
  config(dir.at("bbs"), "online.txt", "NOALIAS");
  const Outcome r = run();
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::string text = testsupport::readText(dir.at("online.txt"));
  EXPECT_NE(text.find("@X0AJohn Smith"), std::string::npos) << text;
  // Finding John Smith above is not enough; this rules out a bulletin mixed from both systems.
  EXPECT_EQ(text.find("Decoy Caller"), std::string::npos) << text;
  // The files a run creates go to the real system, named as the data layer spells them.
  EXPECT_TRUE(fs::exists(dir.at("bbs/MWORK/USERS.IDX")));
  EXPECT_FALSE(fs::exists(dir.at("BBS/MWORK/USERS.IDX")));
  EXPECT_FALSE(fs::exists(dir.at("BBS/SYSDAT1.DAT")));
}

TEST_F(TarvelinTest, MappedDriveInTheConfigurationFindsTheSystemUnderItsDirectory) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::DosPathMapping);
  testsupport::writeSampleSystem(testsupport::demoSystem(""), dir.at("c/bbs"), "");
  config("C:\\BBS", "C:\\BBS\\ONLINE.TXT", "NOALIAS");
  // Covers several rules of the map: entries are parted by semicolons, the letter may be lower
  // case and the directory may end in a slash. C:\BBS\ONLINE.TXT thus becomes bbs/ONLINE.TXT under
  // the test's c directory.
  const Outcome r = run({}, {"TARVELIN_DRIVES=D=/nowhere;c=" + dir.at("c") + "/"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(testsupport::readText(dir.at("c/bbs/ONLINE.TXT")).find("@X0AJohn Smith"),
            std::string::npos);
}

TEST_F(TarvelinTest, MalformedDriveMapEndsBeforeAnyFileIsOpened) {
  // An empty MWORK is provided so that any data file created too early would show up in it.
  fs::create_directories(dir.at("MWORK"));
  config(dir.str(), "online.txt", "NOALIAS");
  // In the second case the empty entry between the semicolons draws no complaint, and C and c
  // count as the same drive.
  const struct {
    const char* map;
    const char* why;
  } cases[] = {
      {"C=srv/c", "drive C: \"srv/c\" is not an absolute directory"},
      {"C=/a;;c=/b", "drive C is given twice"},
      {"/srv/dos/c", "\"/srv/dos/c\" is not LETTER=DIRECTORY"},
      {"1=/srv", "\"1=/srv\" is not LETTER=DIRECTORY"},
  };
  for (const auto& c : cases) {
    const Outcome r = run({}, {std::string("TARVELIN_DRIVES=") + c.map});
    EXPECT_EQ(r.status, 1) << c.map;
    EXPECT_EQ(r.err, std::string("ERROR: TARVELIN_DRIVES is malformed: ") + c.why + "\n");
  }
  EXPECT_TRUE(fs::is_empty(dir.at("MWORK")));
  EXPECT_FALSE(fs::exists(dir.at("online.txt")));
}

TEST_F(TarvelinTest, MissingConfigurationIsReportedAndNothingIsTouched) {
  const Outcome r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: TARVELIN.CFG does not exist! We can't find it.\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 0);
}

TEST_F(TarvelinTest, UnknownNameModeEndsBeforeAnyDataFileIsOpened) {
  fs::create_directories(dir.at("MWORK"));
  // The mode is compared with case: "alias" is refused although "ALIAS" is valid.
  config(dir.str(), "online.txt", "alias");
  const Outcome r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: Line 5 of TARVELIN.CFG (the name mode) must be ALIAS or NOALIAS!\n");
  EXPECT_TRUE(fs::is_empty(dir.at("MWORK")));
}

TEST_F(TarvelinTest, BulletinThatCannotBeCreatedIsReportedUpperCased) {
  testsupport::writeSampleSystem(testsupport::demoSystem(""), dir.str(), "");
  // The directory nodir is never made, so creating the bulletin fails after the system itself has
  // been found.
  config(dir.str(), "nodir/online.txt", "ALIAS");
  Outcome r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: Opening NODIR/ONLINE.TXT!\n");
  config(dir.str(), "", "ALIAS");
  r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: Opening !\n");
}

TEST_F(TarvelinTest, MissingDataDirectoryFailsAtOnceAndKeepsTheOldBulletin) {
  testsupport::writeText(dir.at("online.txt"), "old");
  config(dir.at("gone"), "online.txt", "NOALIAS");
  // Killed (status 137) if it waited through the minute of the retry policy.
  const Outcome r = testsupport::runProgram(TARVELIN_BINARY, {}, dir.str(), {}, 30000);
  EXPECT_EQ(r.status, 1);
  std::string upper = dir.at("gone");
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // This message goes to standard output, unlike the configuration errors, and shows the directory
  // in upper case, joined by a backslash.
  EXPECT_EQ(r.out, "Unable to open: " + upper + "\\SYSDAT1.DAT");  // no line end
  EXPECT_EQ(testsupport::readText(dir.at("online.txt")), "old");
}

TEST_F(TarvelinTest, OverLongSystemDirectoryIsRefused) {
  // 70 characters fit a configuration line; joined with SYSDAT1.DAT they exceed 80.
  const std::string deep(70, 'd');
  // The directory exists, so the refusal can come only from the length: 70 + 1 + 11 = 82
  // characters. Naming it relatively keeps the sum independent of where the temporary directory
  // lies.
  fs::create_directories(dir.at(deep + "/MWORK"));
  config(deep, "online.txt", "NOALIAS");
  const Outcome r = run();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("Path too long (over 80 characters): ", 0), 0u) << r.out;
  EXPECT_FALSE(fs::exists(dir.at("online.txt")));
}

}  // namespace

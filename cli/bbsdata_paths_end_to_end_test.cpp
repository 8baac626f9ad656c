// How the built bbsdata finds the system on the host: the directory as the
// user spelled it, and DOS drive letters through the drive map.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/end_to_end_fixture.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;

class PathsTest : public BbsdataTest {
 protected:
  // bbsdata args... started with one environment assignment ("NAME=value").
  Outcome withEnvironment(const std::string& assignment,
                          const std::vector<std::string>& args) const {
    return runProgram(BBSDATA_BINARY, args, work(), {}, 0, {assignment});
  }
  void writeConfiguration(const std::string& systemLine) const {
    testsupport::writeText(at("TARVELIN.CFG"), "x\r\ny\r\n" + systemLine + "\r\n\r\nNOALIAS\r\n");
  }
};

TEST_F(PathsTest, SystemAsGivenWinsOverAnUpperCaseDecoy) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::DosPathMapping);
  writeSystem(testsupport::demoSystem(""));
  testsupport::SampleSystem decoy;
  decoy.users = {{"Decoy Caller", "", "Elsewhere", "XX"}};
  testsupport::writeSampleSystem(decoy, at("BBS"), "");

  const Outcome listed = onSystem({"users"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("John Smith"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.out.find("Decoy Caller"), std::string::npos) << listed.out;

  const Outcome added = onSystem({"index", "add", "John Smith", "2"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_TRUE(fs::exists(systemFile("MWORK/USERS.IDX")));  // created new, upper-case
  EXPECT_FALSE(fs::exists(at("BBS/MWORK/USERS.IDX")));
  EXPECT_EQ(onSystem({"lookup", "John Smith"}).out, "2\n");
}

TEST_F(PathsTest, MappedDriveInTheConfigurationFindsTheSystem) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::DosPathMapping);
  writeSystem(testsupport::demoSystem(""));
  writeConfiguration("C:\\BBS");
  const Outcome r = withEnvironment("TARVELIN_DRIVES=C=" + work(), {"users"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("John Smith"), std::string::npos) << r.out;

  // --drive takes the place of the environment's directory for its letter.
  const Outcome over =
      withEnvironment("TARVELIN_DRIVES=C=" + at("nowhere"), {"--drive", "c=" + work(), "users"});
  ASSERT_EQ(over.status, 0) << over.err;
  EXPECT_NE(over.out.find("John Smith"), std::string::npos) << over.out;
}

// The operator finds a file by the name its directory gives it, not by the
// upper-cased form with DOS separators that the data layer keeps.
TEST_F(PathsTest, MessagesNameFilesAsTheHostSpellsThem) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::DosPathMapping);
  writeSystem(testsupport::demoSystem(""));
  fs::rename(systemFile("MWORK"), systemFile("mwork"));
  fs::rename(systemFile("mwork/USERS.DAT"), systemFile("mwork/users.dat"));
  fs::remove(systemFile("mwork/WHOSON.DAT"));
  fs::create_directory(systemFile("mwork/whoson.dat"));  // refused when opened
  testsupport::writeText(systemFile("mwork/mconf.dat"), "");
  testsupport::writeText(systemFile("mwork/USERS.SPM"), "");
  const std::string mwork = system() + "/mwork/";
  struct Case {
    std::vector<std::string> args;
    std::string message;
    int status;
  };
  const Case cases[] = {
      {{"index", "add", "Someone", "7"}, "user 7 is beyond " + mwork + "users.dat (6 records)", 1},
      {{"lookup", "Ada"},
       mwork + "USERS.IDX: no such file, nor ALIAS.IDX",
       3},  // as it would be made
      {{"send", "3", "hi"}, "Unable to open: " + mwork + "whoson.dat (Is a directory)", 3},
      {{"pending", "add-all", "9", "1"}, "conference 9 is beyond " + mwork + "mconf.dat (0", 1},
      // A directory that is not there is named as it was given.
      {{"--node-dir", at("gone/node1"), "new-node"},
       "Unable to open: " + at("gone/node1") + "/SYSDAT2.DAT\n",
       3},
  };
  for (const Case& c : cases) {
    const Outcome r = onSystem(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\\'), std::string::npos) << r.err;
  }
}

// Without TARVELIN.CFG or --system the current directory stands in for the
// system directory; a file missing there is told with the reason it was
// looked for there.
TEST_F(PathsTest, MissingConfigurationAndSystemAreSaid) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::DosPathMapping);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"users"}, {"lookup", "Ada"}, {"pending", "show", "Ada", "1"}}) {
    const Outcome r = bbsdata(args);
    EXPECT_EQ(r.status, 3) << args[0];
    EXPECT_EQ(r.err.rfind("bbsdata: no TARVELIN.CFG in the current directory and no --system DIR: "
                          "./MWORK/",
                          0),
              0u)
        << r.err;
  }
  // Named either way, the message is the plain one.
  writeConfiguration(system());
  fs::create_directories(systemFile("MWORK"));
  const Outcome configured = bbsdata({"users"});
  EXPECT_EQ(configured.err, "bbsdata: " + system() + "/MWORK/USERS.DAT: no such file\n");
  fs::remove(at("TARVELIN.CFG"));
  EXPECT_EQ(onSystem({"users"}).err, configured.err);
}

// A drive letter the map lacks is dropped, which explains a file not found:
// the message says so, in both programs; a mapped one says nothing more.
TEST_F(PathsTest, AnUnmappedDriveIsNamedWhereAFileIsNotFound) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::DosPathMapping);
  const std::string note = " (drive Q: is not mapped; see TARVELIN_DRIVES)";
  const Outcome listing = withEnvironment("TARVELIN_DRIVES=", {"--system", "q:\\NOWHERE", "users"});
  EXPECT_EQ(listing.status, 3);
  EXPECT_TRUE(listing.err.ends_with(": no such file" + note + "\n")) << listing.err;
  writeConfiguration("Q:\\NOWHERE");
  const Outcome run = runProgram(TARVELIN_BINARY, {}, work(), {}, 0, {"TARVELIN_DRIVES="});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "Unable to open: Q:\\NOWHERE\\SYSDAT1.DAT" + note);
  const Outcome mapped =
      withEnvironment("TARVELIN_DRIVES=Q=" + work(), {"--system", "q:\\NOWHERE", "users"});
  EXPECT_EQ(mapped.status, 3);
  EXPECT_EQ(mapped.err.find("(drive"), std::string::npos) << mapped.err;
}

TEST_F(PathsTest, MalformedDriveMapEndsBeforeAnyFileIsOpened) {
  writeSystem(testsupport::demoSystem(""));
  struct Case {
    std::string environment;
    std::vector<std::string> drives;
    std::string message;
  };
  const std::string environment = "bbsdata: TARVELIN_DRIVES is malformed: ";
  const std::string option = "bbsdata: --drive is malformed: ";
  const Case cases[] = {
      {"TARVELIN_DRIVES=C=relative",
       {},
       environment + "drive C: \"relative\" is not an absolute directory\n"},
      {"TARVELIN_DRIVES=C=/a;c=/b", {}, environment + "drive C is given twice\n"},
      {"TARVELIN_DRIVES=", {"--drive", "C:/srv"}, option + "\"C:/srv\" is not LETTER=DIRECTORY\n"},
      {"TARVELIN_DRIVES=",
       {"--drive", "C=/a", "--drive", "C=/b"},
       option + "drive C is given twice\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.drives;
    args.insert(args.end(), {"--system", system(), "index", "add", "John Smith", "2"});
    const Outcome r = withEnvironment(c.environment, args);
    EXPECT_EQ(r.status, 2) << c.environment;
    EXPECT_EQ(r.err, c.message);
  }
  // The index add would have created its index.
  EXPECT_FALSE(fs::exists(systemFile("MWORK/USERS.IDX")));
}

}  // namespace
}  // namespace cli::test

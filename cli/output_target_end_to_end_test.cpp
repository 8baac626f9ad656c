// Where the programs write files of their own making: never over one of the
// system's data files, however the path reaches it, and never at a path
// that names nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cli/end_to_end_fixture.h"
#include "testsupport/file_bytes.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;

class OutputTargetTest : public BbsdataTest {
 protected:
  void SetUp() override {
    writeSystem(testsupport::demoSystem(""));
    fs::create_directories(at("www"));
    fs::create_hard_link(systemFile("MWORK/USERS.DAT"), at("www/users.html"));
    std::error_code e;
    fs::create_symlink(systemFile("MWORK/WHOSON.DAT"), at("www/whoson.html"), e);
    symlinks = !e;
  }

  struct Target {
    const char* name;
    std::string path;      // as given on the command line or line 4
    const char* dataFile;  // what it reaches, beneath the system directory
  };
  // Every way a path reaches a data file: its name, a DOS spelling in other
  // letter case, a second link, a symlink in a web root.
  std::vector<Target> dataTargets() const {
    std::vector<Target> targets = {
        {"the name", systemFile("MWORK/USERS.DAT"), "MWORK/USERS.DAT"},
        {"a DOS spelling", "bbs\\mwork\\whoson.dat", "MWORK/WHOSON.DAT"},
        {"a second link", at("www/users.html"), "MWORK/USERS.DAT"},
    };
    if (symlinks) targets.push_back({"a symlink", at("www/whoson.html"), "MWORK/WHOSON.DAT"});
    return targets;
  }
  testsupport::Bytes dataBytes() const {
    testsupport::Bytes all = testsupport::readBytes(systemFile("MWORK/USERS.DAT"));
    const testsupport::Bytes whoson = testsupport::readBytes(systemFile("MWORK/WHOSON.DAT"));
    all.insert(all.end(), whoson.begin(), whoson.end());
    return all;
  }
  std::size_t entries(const std::string& dir) const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  }

  bool symlinks = false;
};

// whoson --html over USERS.DAT once left a user file of two "users" made of
// HTML under every node; the feed goes through the same check, and with the
// page beside it neither is written.
TEST_F(OutputTargetTest, PageIsNeverWrittenOverADataFile) {
  const testsupport::Bytes before = dataBytes();
  const std::size_t mwork = entries(systemFile("MWORK")), www = entries(at("www"));
  for (const Target& t : dataTargets()) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--html", t.path},
          {"--json-file", t.path},
          {"--html", at("www/page.html"), "--json-file", t.path}}) {
      SCOPED_TRACE(std::string(t.name) + " " + options[0] + " " + options.back());
      std::vector<std::string> command = {"whoson"};
      command.insert(command.end(), options.begin(), options.end());
      const Outcome r = onSystem(command);
      EXPECT_EQ(r.status, 3);
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find(", a data file of the system; nothing was written"), std::string::npos)
          << r.err;
      const std::string reached = fs::path(t.dataFile).filename().string();
      EXPECT_NE(r.err.find(reached + ", a data file"), std::string::npos) << r.err;
      EXPECT_EQ(dataBytes(), before);
      EXPECT_EQ(entries(systemFile("MWORK")), mwork);
      EXPECT_EQ(entries(at("www")), www);
    }
  }
  EXPECT_EQ(onSystem({"whoson", "--html", at("www/page.html")}).status, 0);
  EXPECT_EQ(onSystem({"whoson", "--json-file", at("www/feed.json")}).status, 0);
}

// An unset variable in a cron line leaves an empty path: that is a mistake
// to be told, not a listing on standard output.
TEST_F(OutputTargetTest, EmptyPagePathIsAUsageError) {
  for (const char* option : {"--html", "--json-file"}) {
    const Outcome r = onSystem({"whoson", option, ""});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(std::string(option) + ": an empty path names no file"), std::string::npos)
        << r.err;
  }
}

// The bulletin keeps its path as configured, except where that is, by file
// identity, the user file or the node file of the same system.
TEST_F(OutputTargetTest, BulletinIsNeverWrittenOverTheFilesItReads) {
  const testsupport::Bytes before = dataBytes();
  for (const Target& t : dataTargets()) {
    SCOPED_TRACE(t.name);
    testsupport::writeText(at("TARVELIN.CFG"),
                           "x\r\ny\r\n" + system() + "\r\n" + t.path + "\r\nNOALIAS\r\n");
    const Outcome r = runProgram(TARVELIN_BINARY, {}, work());
    EXPECT_EQ(r.status, 1);
    std::string upper = t.path;
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(r.err, "ERROR: Opening " + upper + "!\n");
    EXPECT_EQ(dataBytes(), before);
  }
}

}  // namespace
}  // namespace cli::test

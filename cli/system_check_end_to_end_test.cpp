// bbsdata reading TARVELIN.CFG as tarvelin reads it, and refusing what
// tarvelin refuses, for the same reason; bbsdata check saying what tarvelin
// would use and whether this user may, changing nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/end_to_end_fixture.h"
#include "testsupport/file_bytes.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;

class ConfigurationTest : public BbsdataTest {
 protected:
  ConfigurationTest() {
    testsupport::SampleSystem demo = testsupport::demoSystem("");
    demo.nameIndexes = true;
    writeSystem(demo);
  }
  // Every file beneath the working directory with its bytes.
  std::map<std::string, std::string> everything() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(work()))
      files[entry.path().string()] =
          entry.is_regular_file() ? testsupport::readText(entry.path().string()) : "(directory)";
    return files;
  }
  void writeConfiguration(const std::string& nameMode) const {
    testsupport::writeText(at("TARVELIN.CFG"), "Demo\r\nSystem\r\n" + system() + "\r\n" +
                                                   at("ONLINE.TXT") + "\r\n" + nameMode + "\r\n");
  }
};

TEST_F(ConfigurationTest, WhatTarvelinRefusesBbsdataRefusesForTheSameReason) {
  const std::string reason = "Line 5 of TARVELIN.CFG (the name mode) must be ALIAS or NOALIAS";
  struct Case {
    const char* nameMode;
    bool refused;
  };
  const Case cases[] = {
      {"NOALIAS", false}, {"ALIAS", false}, {"alias", true}, {"NoAlias", true}, {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line 5: \"") + c.nameMode + "\"");
    writeConfiguration(c.nameMode);
    const Outcome tarvelin = runProgram(TARVELIN_BINARY, {}, work());
    EXPECT_EQ(tarvelin.status, c.refused ? 1 : 0) << tarvelin.out << tarvelin.err;
    EXPECT_EQ((tarvelin.out + tarvelin.err).find(reason) != std::string::npos, c.refused)
        << tarvelin.out << tarvelin.err;
    // The system directory from line 3, and the name mode from line 5 even
    // where --system names the directory.
    for (const bool systemGiven : {false, true}) {
      const Outcome whoson = systemGiven ? onSystem({"whoson"}) : bbsdata({"whoson"});
      EXPECT_EQ(whoson.status, c.refused ? 3 : 0) << systemGiven << whoson.err;
      if (c.refused) {
        EXPECT_EQ(whoson.err, "bbsdata: " + reason + "\n") << systemGiven;
        EXPECT_EQ(whoson.out, "") << systemGiven;
      }
    }
  }
  // A setting on the command line needs nothing of the file.
  writeConfiguration("alias");
  EXPECT_EQ(onSystem({"whoson", "--name-mode", "ALIAS"}).status, 0);
}

TEST_F(ConfigurationTest, CheckSaysWhatTarvelinWouldUseAndChangesNothing) {
  writeConfiguration("NOALIAS");
  const auto before = everything();
  const Outcome r = bbsdata({"check"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (const std::string& line : std::vector<std::string>{
           "configuration: TARVELIN.CFG, name mode NOALIAS\n",
           "system directory: " + system() + "\n",
           "bulletin: " + at("ONLINE.TXT") + " (written whole; its directory is there)\n",
           // After the host's separator.
           "USERS.DAT: present, readable, writable, 6 records of 1024 bytes\n",
           "USERS.SPF: absent (tarvelin creates it)\n",
           std::string("index check: USERS.IDX 6 names, ALIAS.IDX 5 names, 0 problems")})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(everything(), before) << "check changed a file";
  const Outcome j = bbsdata({"--json", "check"});
  EXPECT_EQ(j.status, 0) << j.err;
  EXPECT_NE(j.out.find("\"indexCheck\""), std::string::npos) << j.out;
}

// What makes the check fail, and how: a file tarvelin could not use is
// status 3, a partial record or an index problem status 1.
TEST_F(ConfigurationTest, CheckStatusSaysWhatIsWrong) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    int status;
    std::string said;
  };
  const Case cases[] = {
      {"a partial record",
       [this] {
         testsupport::writeText(systemFile("MWORK/WHOSON.DAT"),
                                testsupport::readText(systemFile("MWORK/WHOSON.DAT")) + "x");
       },
       1, "and 1 byte of a partial record"},
      {"an index problem", [this] { fs::remove(systemFile("MWORK/ALIAS.IDX")); }, 1,
       "ALIAS.IDX 0 names, 5 problems"},
      {"a data file that cannot be read",
       [this] { fs::create_directory(systemFile("MWORK/USERS.SPF")); }, 3,
       "USERS.SPF: present, not readable, not writable"},
      {"the bulletin's directory missing",
       [this] {
         testsupport::writeText(at("TARVELIN.CFG"), "D\r\nS\r\n" + system() + "\r\n" +
                                                        at("gone/ONLINE.TXT") + "\r\nNOALIAS\r\n");
       },
       3, "its directory is missing"},
      {"no TARVELIN.CFG", [this] { fs::remove(at("TARVELIN.CFG")); }, 3,
       "TARVELIN.CFG does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(system());
    testsupport::SampleSystem demo = testsupport::demoSystem("");
    demo.nameIndexes = true;
    writeSystem(demo);
    writeConfiguration("NOALIAS");
    c.spoil();
    const Outcome r =
        c.what == std::string("no TARVELIN.CFG") ? onSystem({"check"}) : bbsdata({"check"});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << r.out << r.err;
  }
}

}  // namespace
}  // namespace cli::test

// bbsdata reading TARVELIN.CFG as tarvelin reads it, and refusing what
// tarvelin refuses, for the same reason.

#include <gtest/gtest.h>

#include <string>

#include "cli/end_to_end_fixture.h"
#include "testsupport/file_bytes.h"

namespace cli::test {
namespace {

class ConfigurationTest : public BbsdataTest {
 protected:
  ConfigurationTest() { writeSystem(testsupport::demoSystem("")); }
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
  const Case cases[] = {{"NOALIAS", false}, {"ALIAS", false}, {"alias", true}, {"NoAlias", true},
                        {"", true}};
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

}  // namespace
}  // namespace cli::test

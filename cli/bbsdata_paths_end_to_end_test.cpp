// How the built bbsdata finds the system on the host: the directory as the
// user spelled it.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/end_to_end_fixture.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;

using PathsTest = BbsdataTest;

TEST_F(PathsTest, SystemAsGivenWinsOverAnUpperCaseDecoy) {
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

}  // namespace
}  // namespace cli::test

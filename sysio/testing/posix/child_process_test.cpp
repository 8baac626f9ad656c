#include "sysio/testing/child_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace sysio::test {
namespace {

// A child is waited for once; a second wait, or one for a number that was
// never a child, answers at once instead of waiting for ever.
TEST(ChildProcessTest, AChildIsWaitedForOnce) {
  ASSERT_TRUE(canCopyProcess());
  const int child = spawnChild([] { return 7; });
  ASSERT_GT(child, 0);
  EXPECT_EQ(waitChild(child), 7);
  EXPECT_EQ(childFailure(), "");
  EXPECT_EQ(waitChild(child), -1);
  const std::string why =
      "waiting for child " + std::to_string(child) + ": " + std::strerror(ECHILD);
  EXPECT_EQ(childFailure(), why);
  EXPECT_EQ(waitChildFor(child, 10), -1);
  EXPECT_EQ(childFailure(), why);
}

}  // namespace
}  // namespace sysio::test

// whoson --watch on a Windows console that shows screen codes as text
// instead of acting on them (Wine's accepts the virtual-terminal mode and
// does so): the view cannot be redrawn there, so it says so and lists once.

#include <gtest/gtest.h>

#include "cli/end_to_end_fixture.h"
#include "sysio/testing/console_screen.h"

namespace cli::test {
namespace {

using sysio::test::ConsoleRun;
using sysio::test::runOnConsole;

// Long enough for a loaded machine; a view that never ends is killed then,
// and fails the test instead of hanging it.
constexpr int deadlineMs = 20000;

class WhosonWatchConsoleTest : public BbsdataTest {
 protected:
  WhosonWatchConsoleTest() { writeSystem(testsupport::demoSystem("")); }
  ConsoleRun onConsole(std::vector<std::string> args, const std::string& screen) const {
    args.insert(args.begin(), {BBSDATA_BINARY, "--system", system(), "whoson"});
    return runOnConsole(args, work(), at(screen), deadlineMs);
  }
};

TEST_F(WhosonWatchConsoleTest, AConsoleThatCannotRedrawGetsAMessageAndOneListing) {
  std::string failure;
  const bool showsCodes = sysio::test::consoleShowsCodesAsText(at("probe.txt"), failure);
  ASSERT_EQ(failure, "");
  if (!showsCodes) GTEST_SKIP() << "this host's console acts on screen codes: the view redraws it";

  for (const bool onlineOnly : {false, true}) {
    SCOPED_TRACE(onlineOnly ? "--online-only" : "every node");
    std::vector<std::string> listed;
    if (onlineOnly) listed.push_back("--online-only");
    const ConsoleRun listing = onConsole(listed, "listing.txt");
    ASSERT_EQ(listing.failure, "");
    ASSERT_EQ(listing.status, 0) << listing.screen;
    ASSERT_NE(listing.screen.find("Maria Lopez"), std::string::npos) << listing.screen;

    listed.push_back("--watch");
    const ConsoleRun watch = onConsole(listed, "watch.txt");
    ASSERT_EQ(watch.failure, "");
    EXPECT_EQ(watch.status, 0) << watch.screen;
    // Nothing else on the screen: no codes shown as text, no second drawing.
    EXPECT_EQ(watch.screen,
              "bbsdata: this console cannot redraw; printing one listing\n" + listing.screen);
  }
}

}  // namespace
}  // namespace cli::test

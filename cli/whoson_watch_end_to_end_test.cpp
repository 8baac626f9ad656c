// whoson --watch on a terminal: redrawn when WHOSON.DAT changes, ended by a
// stop signal with the terminal given back, refused where there is none.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <thread>

#include "cli/end_to_end_fixture.h"
#include "datafiles/node_record.h"
#include "sysio/testing/pseudo_terminal.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

using sysio::test::StopSignal;
using sysio::test::TerminalSession;

// Long enough for a loaded machine; a redraw that never comes fails the
// test instead of hanging it.
constexpr int deadlineMs = 20000;

constexpr const char* restored = "\x1b[0m\x1b[?7h\x1b[?25h";

// Node 2's row as the terminal shows the listing: aligned, each column two
// spaces or more from the next.
constexpr const char* idleRow = "\n +2 {2,}waiting for caller";
constexpr const char* kenRow = "\n +2 {2,}Ken Adams {2,}Portland {2,}OR {2,}online";

bool rowShown(const std::string& shown, std::size_t from, const char* row) {
  return std::regex_search(shown.begin() + static_cast<std::ptrdiff_t>(from), shown.end(),
                           std::regex(row));
}

// Waits for a whole drawing after from: it ends with node 7, the last.
bool drawnAfter(TerminalSession& session, std::size_t from, const std::string& first) {
  if (!session.waitFor(first, from, deadlineMs)) return false;
  return session.waitFor("Maria Lopez", session.shown().find(first, from), deadlineMs);
}

class WhosonWatchTest : public BbsdataTest {
 protected:
  WhosonWatchTest() { writeSystem(testsupport::demoSystem("")); }
  // A node taking a caller: its record's user name rewritten in place, as
  // the host BBS writes it.
  void callerOn(int node, const std::string& name) const {
    std::fstream f(systemFile("MWORK/WHOSON.DAT"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(node - 1) * datafiles::NodeRecord::size);
    std::string field(datafiles::NodeRecord::nodeUserName.width, '\0');
    field.replace(0, name.size(), name);
    f << field;
  }
  std::vector<std::string> watch() const {
    return {BBSDATA_BINARY, "--system", system(), "whoson", "--watch"};
  }
};

TEST_F(WhosonWatchTest, AChangeIsRedrawnAndAStopSignalRestoresTheTerminal) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::PseudoTerminal);
  for (const StopSignal signal : {StopSignal::Interrupt, StopSignal::Terminate}) {
    SCOPED_TRACE(signal == StopSignal::Interrupt ? "SIGINT" : "SIGTERM");
    callerOn(2, "");
    TerminalSession session(watch(), work(), {"TERM=xterm", "NO_COLOR"});
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitFor("Maria Lopez", 0, deadlineMs)) << session.shown();
    EXPECT_EQ(session.shown().rfind("\x1b[?25l", 0), 0u) << "the cursor is hidden first";
    EXPECT_TRUE(rowShown(session.shown(), 0, idleRow)) << session.shown();

    const std::size_t before = session.shown().size();
    callerOn(2, "KEN ADAMS");
    ASSERT_TRUE(drawnAfter(session, before, "Ken Adams")) << session.shown();
    EXPECT_TRUE(rowShown(session.shown(), before, kenRow)) << session.shown();
    // A redraw starts on a cleared screen.
    EXPECT_NE(session.shown().find("\x1b[H\x1b[2J", before), std::string::npos);

    session.stop(signal);
    EXPECT_EQ(session.finish(deadlineMs), 1);
    const std::string& shown = session.shown();
    ASSERT_GE(shown.size(), std::strlen(restored));
    EXPECT_EQ(shown.substr(shown.size() - std::strlen(restored)), restored) << shown;
  }
}

// Asked for plain text, the watch neither clears nor sends any other code:
// each drawing follows the last.
TEST_F(WhosonWatchTest, PlainTextIsAskedForWithoutClearing) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::PseudoTerminal);
  for (const char* plain : {"NO_COLOR=1", "TERM=dumb"}) {
    SCOPED_TRACE(plain);
    callerOn(2, "");
    TerminalSession session(watch(), work(), {plain});
    ASSERT_TRUE(session.waitFor("Maria Lopez", 0, deadlineMs)) << session.shown();
    const std::size_t before = session.shown().size();
    callerOn(2, "ken adams");
    ASSERT_TRUE(session.waitFor("Ken Adams", before, deadlineMs)) << session.shown();
    session.stop(StopSignal::Interrupt);
    EXPECT_EQ(session.finish(deadlineMs), 1);
    EXPECT_EQ(session.shown().find('\x1b'), std::string::npos) << session.shown();
    // The first drawing is still there, above the second.
    EXPECT_TRUE(rowShown(session.shown(), 0, idleRow)) << session.shown();
  }
}

// A watch whose terminal went away must not go on drawing into nothing.
TEST_F(WhosonWatchTest, EndsWhenItsTerminalIsGone) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::PseudoTerminal);
  TerminalSession session(watch(), work(), {"TERM=xterm", "NO_COLOR"});
  ASSERT_TRUE(session.waitFor("Maria Lopez", 0, deadlineMs)) << session.shown();
  session.closeTerminal();
  callerOn(2, "KEN ADAMS");
  EXPECT_EQ(session.finish(deadlineMs), 3);
}

// Looks every few milliseconds, for at most five seconds, until the program
// is as asked; a host that cannot tell says no, and the test goes on.
template <typename State>
void awaitProgram(State state) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!state() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// A terminal that takes no output (Ctrl-S, a stalled ssh session) must not
// keep a stop signal from ending the view: it is not held while a drawing
// goes out, and the restoring codes are given up after a second.
TEST_F(WhosonWatchTest, AStopSignalEndsAViewWhoseTerminalTakesNothing) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::PseudoTerminal);
  for (const StopSignal signal : {StopSignal::Terminate, StopSignal::HangUp}) {
    SCOPED_TRACE(signal == StopSignal::Terminate ? "SIGTERM" : "SIGHUP");
    callerOn(2, "");
    TerminalSession session(watch(), work(), {"TERM=xterm", "NO_COLOR"});
    ASSERT_TRUE(session.waitFor("Maria Lopez", 0, deadlineMs)) << session.shown();
    session.type("\x13");
    callerOn(2, "KEN ADAMS");
    // Where the host tells it, the signal comes while the redraw is blocked.
    awaitProgram([&] { return session.programWaitsToWrite(); });
    session.stop(signal);
    EXPECT_EQ(session.finish(5000), 1);
  }
}

// Ctrl-Z gives the shell its cursor back before the view stops; fg draws
// the view again over what the shell wrote meanwhile.
TEST_F(WhosonWatchTest, CtrlZGivesTheTerminalBackAndFgDrawsAgain) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::PseudoTerminal);
  TerminalSession session(watch(), work(), {"TERM=xterm", "NO_COLOR"});
  ASSERT_TRUE(session.waitFor("Maria Lopez", 0, deadlineMs)) << session.shown();
  const std::size_t drawn = session.shown().size();
  session.suspend();
  ASSERT_TRUE(session.waitFor(restored, drawn, deadlineMs)) << session.shown().substr(drawn);
  const std::size_t suspended = session.shown().size();
  // Where the host tells it, fg comes once the view has stopped, as a
  // person's would.
  awaitProgram([&] { return session.programIsStopped(); });
  session.resume();
  EXPECT_TRUE(drawnAfter(session, suspended, "\x1b[?25l")) << session.shown().substr(suspended);
  session.stop(StopSignal::Terminate);
  EXPECT_EQ(session.finish(deadlineMs), 1);
}

// What follows the last clearing of the screen: the drawing shown now.
std::string lastDrawing(const std::string& shown) {
  const std::size_t clear = shown.rfind("\x1b[H\x1b[2J");
  return clear == std::string::npos ? shown : shown.substr(clear);
}

// 250 nodes on 24 lines: the heading and the totals stay, the nodes in use
// come first, and the rest is counted; a larger window shows more.
TEST_F(WhosonWatchTest, ABoardOfManyNodesKeepsItsHeadingAndFollowsAResize) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::PseudoTerminal);
  testsupport::SampleSystem s = testsupport::demoSystem("");
  s.nodes.resize(250);
  writeSystem(s);
  TerminalSession session(watch(), work(), {"TERM=xterm", "NO_COLOR"});
  session.resize(24, 80);
  // Heading, totals, a blank line, the table's header, 18 nodes, the count.
  ASSERT_TRUE(session.waitFor("and 232 more", 0, deadlineMs)) << lastDrawing(session.shown());
  const std::string small = lastDrawing(session.shown());
  EXPECT_LE(std::count(small.begin(), small.end(), '\n'), 23) << small;
  EXPECT_NE(small.find("Who is online"), std::string::npos) << small;
  EXPECT_NE(small.find("5 of 250 nodes in use, as of "), std::string::npos) << small;
  for (const char* caller : {"Sysop", "John Smith", "Ada Byron", "Zed Unknown", "Maria Lopez"})
    EXPECT_NE(small.find(caller), std::string::npos) << caller << small;

  const std::size_t before = session.shown().size();
  session.resize(40, 100);
  EXPECT_TRUE(session.waitFor("and 216 more", before, deadlineMs))
      << session.shown().substr(before);
  session.stop(StopSignal::Terminate);
  EXPECT_EQ(session.finish(deadlineMs), 1);
}

TEST_F(WhosonWatchTest, IsRefusedWithoutATerminal) {
  const Outcome r = onSystem({"whoson", "--watch"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("standard output is none"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace cli::test

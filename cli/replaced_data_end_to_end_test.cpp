// A live view and a follow read WHOSON.DAT and USERS.DAT for as long as they
// run: a file that another program renames over one of them, or deletes and
// makes again, is the one they read from then on.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cli/end_to_end_fixture.h"
#include "sysio/testing/pseudo_terminal.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;

constexpr int deadlineMs = 20000;

enum class Way { RenamedOver, DeletedAndMadeAgain };

struct Replacement {
  const char* name;
  const char* file;  // under MWORK/
  Way way;
  const char* shows;  // what only the new file brings
};

// A new WHOSON.DAT brings Ken Adams onto node 2; a new USERS.DAT his move to
// Salem, shown once he takes node 2.
constexpr Replacement replacements[] = {
    {"WHOSON.DAT renamed over", "WHOSON.DAT", Way::RenamedOver, "Ken Adams"},
    {"WHOSON.DAT deleted and made again", "WHOSON.DAT", Way::DeletedAndMadeAgain, "Ken Adams"},
    {"USERS.DAT renamed over", "USERS.DAT", Way::RenamedOver, "Salem"},
    {"USERS.DAT deleted and made again", "USERS.DAT", Way::DeletedAndMadeAgain, "Salem"},
};

// The demo system, and the same with Ken Adams on node 2 and living in Salem:
// a new WHOSON.DAT shows him, a new USERS.DAT his new city. Each new file is
// a record longer than the old: Windows tells a file renamed over another
// only by what a look at the name shows, and one written in the same moment
// with the same length shows nothing new.
testsupport::SampleSystem moved() {
  testsupport::SampleSystem s = testsupport::demoSystem("");
  for (auto& user : s.users)
    if (user.realName == "Ken Adams") user.city = "Salem";
  s.users.push_back({"New User", "", "Salem", "OR"});
  s.nodes[1] = "KEN ADAMS";
  s.nodes.push_back("");
  return s;
}

class ReplacedDataTest : public BbsdataTest {
 protected:
  // The demo system, and beside it the files that will replace its own.
  void writeSystems() const {
    writeSystem(testsupport::demoSystem(""));
    testsupport::writeSampleSystem(moved(), at("fresh"), "");
  }
  // Puts the fresh file in place of the system's, as the replacement says.
  void replace(const Replacement& r) const {
    const std::string target = systemFile(std::string("MWORK/") + r.file);
    const std::string fresh = at(std::string("fresh/MWORK/") + r.file);
    if (r.way == Way::RenamedOver) {
      fs::rename(fresh, target);
    } else {
      fs::remove(target);
      fs::copy_file(fresh, target);
    }
  }
  // Node 2 taken by Ken Adams, WHOSON.DAT rewritten in place.
  void takeNode2() const {
    testsupport::writeUsersAndNodes(moved().users, moved().nodes, at("nodes"));
    testsupport::writeText(systemFile("MWORK/WHOSON.DAT"),
                           testsupport::readText(at("nodes/MWORK/WHOSON.DAT")));
  }
};

TEST_F(ReplacedDataTest, TheLiveViewReadsTheNewFile) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::PseudoTerminal);
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ReplaceOpenFile);
  for (const Replacement& r : replacements) {
    SCOPED_TRACE(r.name);
    writeSystems();
    sysio::test::TerminalSession session(
        {BBSDATA_BINARY, "--system", system(), "whoson", "--watch"}, work(),
        {"TERM=xterm", "NO_COLOR"});
    ASSERT_TRUE(session.waitFor("Maria Lopez", 0, deadlineMs)) << session.shown();
    const std::size_t before = session.shown().size();
    replace(r);
    // Ken's new city shows once he is on a node.
    if (std::string(r.file) == "USERS.DAT") takeNode2();
    EXPECT_TRUE(session.waitFor(r.shows, before, deadlineMs)) << session.shown().substr(before);
    session.stop(sysio::test::StopSignal::Terminate);
    EXPECT_EQ(session.finish(deadlineMs), 1);
  }
}

// Looks at the file until it holds text; false when it has not by the deadline.
bool fileShows(const std::string& path, const std::string& text) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  while (std::chrono::steady_clock::now() < end) {
    if (fs::exists(path) && testsupport::readText(path).find(text) != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(ReplacedDataTest, TheFollowReadsTheNewFile) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ReplaceOpenFile);
  for (const Replacement& r : replacements) {
    SCOPED_TRACE(r.name);
    writeSystems();
    fs::remove(at("whoson.json"));
    RunningProgram follow(
        BBSDATA_BINARY,
        {"--system", system(), "whoson", "--follow", "--json-file", at("whoson.json")}, work());
    // Not asserted: a follow left running would outlive the test.
    const bool written = fileShows(at("whoson.json"), "Maria Lopez");
    EXPECT_TRUE(written) << follow.errorsSoFar();
    if (written) {
      replace(r);
      if (std::string(r.file) == "USERS.DAT") takeNode2();
      EXPECT_TRUE(fileShows(at("whoson.json"), r.shows))
          << testsupport::readText(at("whoson.json"));
    }
    follow.stop(sysio::test::StopSignal::Terminate);
    const Outcome ended = follow.wait(deadlineMs);
    EXPECT_EQ(ended.status, 1) << ended.err;
    EXPECT_EQ(ended.out, "");
  }
}

}  // namespace
}  // namespace cli::test

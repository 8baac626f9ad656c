// bbsdata beside a node that holds a data file open with a share mode, on
// both hosts: the real share mode of the open on Windows, the share marker
// that a deny-write open announces on Linux. The test itself plays the node.

#include <gtest/gtest.h>

#include "cli/peer_locks_fixture.h"
#include "sysio/retry_policy.h"
#include "sysio/stream.h"

namespace cli::test {
namespace {

// A node holds USERS.DAT open (this test, through the library's own open):
// deny-write makes bbsdata's write open of it wait, with the notice, until
// the node closes it (the share marker on Linux, the real share mode on
// Windows); deny-none lets it through at once. Each stamp counts once.
TEST_F(PeerLocksTest, ANodesDenyWriteOpenIsWaitedForAndItsDenyNoneIsNot) {
  struct Case {
    const char* name;
    sysio::Share share;
    bool waits;
  };
  const Case cases[] = {
      {"deny-write", sysio::Share::DenyWrite, true},
      {"deny-none", sysio::Share::DenyNone, false},
  };
  const std::string notice = "cannot be opened yet (denied by another program's share mode)";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sysio::Stream* node = sysio::openStream(usersFile().c_str(), "r+b", c.share).stream;
    ASSERT_NE(node, nullptr);
    RunningProgram stamp(BBSDATA_BINARY, {"stamp", "John Smith", "Maria Lopez", "1"}, work());
    // Deny-none: done while the node still holds the file open.
    for (int waited = 0; c.waits && waited < noticeWithinMs; waited += 10) {
      if (stamp.errorsSoFar().find(notice) != std::string::npos) break;
      sysio::sleepMilliseconds(10);
    }
    if (c.waits) sysio::closeStream(node);
    const Outcome r = stamp.wait(deadlineMs);
    if (!c.waits) sysio::closeStream(node);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("USERS.DAT " + notice) != std::string::npos, c.waits) << r.err;
  }
  const Outcome last = bbsdata({"users"});
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(expectWholeUsers(last.out, "afterwards"), 2u);
}

}  // namespace
}  // namespace cli::test

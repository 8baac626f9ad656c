#include "sysio/lock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "sysio/lock_test_fixture.h"
#include "sysio/testing/child_process.h"
#include "sysio/testing/peer_locks.h"

namespace sysio {
namespace {

// The nodes' programs lock with classic fcntl locks (a DOS emulator, Wine) or
// with open-file-description locks (another DOS emulator, Samba): ours meet
// both, in both directions.
TEST_F(LockTest, LocksMeetThePeersClassicAndOpenFileLocks) {
  for (const test::PeerLock kind : {test::PeerLock::Classic, test::PeerLock::OpenFile}) {
    const std::string held = path + ".held";
    const std::string done = path + ".done";
    const int child = test::spawnChild([&] {
      const int fd = test::openAsPeer(path);
      if (fd < 0 || !test::peerLock(fd, kind, 10, 20, true)) return 1;
      test::raiseFlag(held);
      if (!test::awaitFlag(done, 10000)) return 2;
      test::peerUnlock(fd, kind, 10, 20);
      // Now the other way: the peer's attempt meets our lock.
      const bool refused = !test::peerLock(fd, kind, 0, 5, true);
      return refused ? 0 : 3;
    });
    ASSERT_TRUE(test::awaitFlag(held, 10000));
    EXPECT_EQ(tryLock(a, 29, 1, LockKind::Shared).refusal.reason, EAGAIN);
    EXPECT_TRUE(tryLock(a, 30, 1, LockKind::Exclusive));  // just past the peer's region
    ASSERT_TRUE(tryLock(a, 4, 1, LockKind::Shared));
    test::raiseFlag(done);
    EXPECT_EQ(test::waitChild(child), 0);
    unlock(a, 4, 1);
    unlock(a, 30, 1);
    std::remove(held.c_str());
    std::remove(done.c_str());
  }
}

}  // namespace
}  // namespace sysio

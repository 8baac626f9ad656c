#include "sysio/testing/peer_locks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "sysio/lock.h"
#include "sysio/stream.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace sysio::test {
namespace {

// A node's program beside ours on one file: Windows locks belong to the
// handle, so the peer's handle and our stream contend inside one process
// as two nodes would.
class PeerLocksTest : public ::testing::TestWithParam<PeerLock> {
 protected:
  PeerLocksTest() {
    testsupport::writeText(path, std::string(100, 'r'));
    ours = openStream(path.c_str(), "r+b", Share::DenyNone).stream;
    peer = openAsPeer(path);
  }
  ~PeerLocksTest() override {
    closeAsPeer(peer);
    closeStream(ours);
  }
  void SetUp() override {
    ASSERT_NE(ours, nullptr);
    ASSERT_GT(peer, 0);
  }

  testsupport::TempDir dir;
  const std::string path = dir.at("USERS.DAT");
  Stream* ours = nullptr;
  int peer = -1;
};

// Both of POSIX's kinds are the one kind of Windows: each meets ours, both ways.
TEST_P(PeerLocksTest, APeersLockAndOursRefuseEachOther) {
  ASSERT_TRUE(peerLock(peer, GetParam(), 10, 20, true));
  const LockAttempt refused = tryLock(ours, 29, 1, LockKind::Shared);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.refusal.reason, EAGAIN);
  EXPECT_TRUE(tryLock(ours, 30, 1, LockKind::Exclusive)) << "just past the peer's region";
  ASSERT_TRUE(tryLock(ours, 4, 1, LockKind::Shared));
  peerUnlock(peer, GetParam(), 10, 20);
  EXPECT_TRUE(tryLock(ours, 10, 20, LockKind::Shared)) << "the peer's unlock let go";
  EXPECT_FALSE(peerLock(peer, GetParam(), 0, 5, true)) << "the peer meets ours";
  EXPECT_TRUE(peerLock(peer, GetParam(), 0, 5, false)) << "a read lock shares our read lock";
  EXPECT_FALSE(tryLock(ours, 0, 1, LockKind::Exclusive));
}

TEST_P(PeerLocksTest, AClosedPeersLocksGo) {
  ASSERT_TRUE(peerLock(peer, GetParam(), 0, 100, true));
  closeAsPeer(peer);
  peer = -1;
  EXPECT_TRUE(tryLock(ours, 0, 100, LockKind::Exclusive));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PeerLocksTest,
                         ::testing::Values(PeerLock::Classic, PeerLock::OpenFile),
                         [](const auto& info) {
                           return info.param == PeerLock::Classic ? "Classic" : "OpenFile";
                         });

using PeerSeesTest = PeerLocksTest;

// Windows has no lock query: the look is a lock taken and given back, so it
// must leave nothing behind.
TEST_F(PeerSeesTest, APeerSeesOurLockOnlyWhereItLies) {
  ASSERT_TRUE(tryLock(ours, 40, 10, LockKind::Shared));
  EXPECT_TRUE(peerSeesLock(peer, 45, 10));
  EXPECT_FALSE(peerSeesLock(peer, 50, 10));
  EXPECT_TRUE(tryLock(ours, 50, 10, LockKind::Exclusive)) << "the look left no lock";
  unlock(ours, 40, 10);
  EXPECT_FALSE(peerSeesLock(peer, 40, 10));
  EXPECT_TRUE(peerSeesLock(peer, 45, 10));
}

// Windows locks are mandatory for other handles' transfers; Wine's are not.
TEST_F(PeerSeesTest, APeersTransferIntoOurLockedBytesFails) {
  if (!peerTransfersMeetLocks()) GTEST_SKIP() << "this host lets transfers through locks";
  char bytes[10] = {};
  ASSERT_TRUE(tryLock(ours, 0, 10, LockKind::Exclusive));
  EXPECT_FALSE(peerRead(peer, 0, bytes, sizeof bytes));
  EXPECT_FALSE(peerWrite(peer, 5, bytes, sizeof bytes));
  EXPECT_TRUE(peerRead(peer, 10, bytes, sizeof bytes));
  unlock(ours, 0, 10);
  EXPECT_TRUE(peerRead(peer, 0, bytes, sizeof bytes));
  EXPECT_EQ(std::string(bytes, sizeof bytes), std::string(10, 'r'));
}

}  // namespace
}  // namespace sysio::test

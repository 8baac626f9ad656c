#include "sysio/lock.h"

#include <gtest/gtest.h>

#include "sysio/child_process.h"
#include "sysio/retry_policy.h"
#include "sysio/stream.h"
#include "testsupport/temp_dir.h"

namespace sysio {
namespace {

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.at("f.dat");
    a = openStream(path.c_str(), "w+b", Share::DenyNone).stream;
    b = openStream(path.c_str(), "r+b", Share::DenyNone).stream;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
  }
  void TearDown() override {
    closeStream(a);
    closeStream(b);
  }
  testsupport::TempDir dir;
  std::string path;
  Stream* a = nullptr;
  Stream* b = nullptr;
};

// Locks belong to the open file, as DOS locks belong to the handle: two opens
// in one process exclude each other.
TEST_F(LockTest, TwoOpensOfOneFileConflict) {
  ASSERT_TRUE(tryLock(a, 0, 100, LockKind::Exclusive));
  EXPECT_FALSE(tryLock(b, 50, 10, LockKind::Shared));
  EXPECT_EQ(lastLockError(), EAGAIN);
  EXPECT_TRUE(tryLock(b, 100, 10, LockKind::Exclusive));  // adjacent, not overlapping
  unlock(a, 0, 100);
  EXPECT_TRUE(tryLock(b, 50, 10, LockKind::Shared));
}

TEST_F(LockTest, SharedLocksCoexist) {
  ASSERT_TRUE(tryLock(a, 0, 10, LockKind::Shared));
  EXPECT_TRUE(tryLock(b, 0, 10, LockKind::Shared));
  EXPECT_FALSE(tryLock(b, 0, 10, LockKind::Exclusive) && tryLock(a, 0, 10, LockKind::Exclusive));
}

TEST_F(LockTest, ClosingAnotherOpenKeepsTheLock) {
  ASSERT_TRUE(tryLock(a, 0, 10, LockKind::Exclusive));
  Stream* c = openStream(path.c_str(), "r+b", Share::DenyNone).stream;
  closeStream(c);  // with classic process locks this would drop a's lock
  EXPECT_FALSE(tryLock(b, 0, 10, LockKind::Exclusive));
}

TEST_F(LockTest, AnotherProcessIsExcludedUntilRelease) {
  ASSERT_TRUE(tryLock(a, 0, 10, LockKind::Exclusive));
  const int child = test::spawnChild([&] {
    Stream* s = openStream(path.c_str(), "r+b", Share::DenyNone).stream;
    return tryLock(s, 0, 10, LockKind::Shared) ? 1 : 0;
  });
  EXPECT_EQ(test::waitChild(child), 0);
  unlock(a, 0, 10);
  const int again = test::spawnChild([&] {
    Stream* s = openStream(path.c_str(), "r+b", Share::DenyNone).stream;
    return tryLock(s, 0, 10, LockKind::Shared) ? 0 : 1;
  });
  EXPECT_EQ(test::waitChild(again), 0);
}

TEST_F(LockTest, ALockDiesWithItsProcess) {
  const int child = test::spawnChild([&] {
    Stream* s = openStream(path.c_str(), "r+b", Share::DenyNone).stream;
    if (!tryLock(s, 0, 10, LockKind::Exclusive)) return 1;
    sleepMilliseconds(60000);
    return 0;
  });
  // Wait until the child holds the lock, then kill it while it does.
  bool held = false;
  for (int i = 0; i < 2000 && !held; ++i) {
    held = !tryLock(b, 0, 10, LockKind::Shared);
    if (!held) {
      unlock(b, 0, 10);
      sleepMilliseconds(1);
    }
  }
  ASSERT_TRUE(held);
  test::killChild(child);
  EXPECT_EQ(test::waitChild(child), 128 + 9);
  EXPECT_TRUE(tryLock(b, 0, 10, LockKind::Exclusive));
}

}  // namespace
}  // namespace sysio

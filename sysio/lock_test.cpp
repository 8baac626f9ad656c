#include "sysio/lock.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "sysio/lock_test_fixture.h"
#include "sysio/retry_policy.h"
#include "sysio/stream.h"
#include "sysio/testing/child_process.h"
#include "testsupport/fault_injector.h"

namespace sysio {
namespace {

// Where the test cannot copy itself into another node, the child process
// tests kill a built program that holds a lock instead (on Windows,
// ChildProcessTest.AKilledProgramsLockGoesWithIt). Worded as every skip for
// a missing need is.
constexpr const char* noCopy = "this host has no copy of the test process (fork)";

// Locks belong to the open file, as DOS locks belong to the handle: two opens
// in one process exclude each other, over overlapping bytes only.
TEST_F(LockTest, TwoOpensOfOneFileConflict) {
  ASSERT_TRUE(tryLock(a, 0, 100, LockKind::Exclusive));
  const LockAttempt refused = tryLock(b, 50, 10, LockKind::Shared);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.refusal.operation, Operation::Lock);
  EXPECT_EQ(refused.refusal.path, path);
  EXPECT_EQ(refused.refusal.reason, EAGAIN);
  EXPECT_EQ(lockRefusal(b).reason, EAGAIN);
  EXPECT_TRUE(tryLock(b, 100, 10, LockKind::Exclusive));  // adjacent, not overlapping
  unlock(a, 0, 100);
  EXPECT_TRUE(tryLock(b, 50, 10, LockKind::Shared));
}

TEST_F(LockTest, SharedLocksCoexistAndKeepAnExclusiveOneOut) {
  ASSERT_TRUE(tryLock(a, 0, 10, LockKind::Shared));
  EXPECT_TRUE(tryLock(b, 0, 10, LockKind::Shared));
  EXPECT_FALSE(tryLock(b, 0, 10, LockKind::Exclusive));
  EXPECT_FALSE(tryLock(a, 0, 10, LockKind::Exclusive));
  unlock(b, 0, 10);
  EXPECT_FALSE(tryLock(b, 5, 10, LockKind::Exclusive));
  unlock(a, 0, 10);
  EXPECT_TRUE(tryLock(b, 5, 10, LockKind::Exclusive));
}

TEST_F(LockTest, ClosingAnotherOpenKeepsTheLock) {
  ASSERT_TRUE(tryLock(a, 0, 10, LockKind::Exclusive));
  Stream* c = openStream(path.c_str(), "r+b", Share::DenyNone).stream;
  closeStream(c);  // with classic process locks this would drop a's lock
  EXPECT_FALSE(tryLock(b, 0, 10, LockKind::Exclusive));
}

TEST_F(LockTest, AnotherProcessIsExcludedUntilRelease) {
  if (!test::canCopyProcess()) GTEST_SKIP() << noCopy;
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
  if (!test::canCopyProcess()) GTEST_SKIP() << noCopy;
  const std::string held = dir.at("held");
  const int child = test::spawnChild([&] {
    Stream* s = openStream(path.c_str(), "r+b", Share::DenyNone).stream;
    if (!tryLock(s, 0, 10, LockKind::Exclusive)) return 1;
    test::raiseFlag(held);
    sleepMilliseconds(60000);
    return 0;
  });
  // Kill the child while it holds the lock; a loaded machine may take a while
  // to start it.
  const bool locked = test::awaitFlag(held, 20000);
  EXPECT_TRUE(locked) << "the child never held its lock";
  EXPECT_EQ(static_cast<bool>(tryLock(b, 0, 10, LockKind::Shared)), !locked);
  test::killChild(child);
  EXPECT_EQ(test::waitChild(child), 128 + 9);
  EXPECT_TRUE(tryLock(b, 0, 10, LockKind::Exclusive));
}

// What the host would make of these is not what a DOS caller meant (on POSIX
// a length of 0 locks to the end of the file and beyond), so the refusal
// comes before any host call, and nothing is left locked.
TEST_F(LockTest, ZeroLengthsAndAReadersExclusiveLockAreRefusedBeforeTheHost) {
  Stream* reader = openStream(path.c_str(), "rb", Share::DenyNone).stream;
  ASSERT_NE(reader, nullptr);
  struct Case {
    const char* what;
    Stream* stream;
    std::uint32_t length;
    LockKind kind;
    int error;
  };
  const Case cases[] = {
      {"shared, length 0", a, 0, LockKind::Shared, EINVAL},
      {"exclusive, length 0", a, 0, LockKind::Exclusive, EINVAL},
      {"exclusive through a read-only stream", reader, 10, LockKind::Exclusive, EBADF},
  };
  for (const Case& c : cases) {
    testsupport::FaultInjector counter;
    testsupport::HookScope scope(&counter);
    const LockAttempt attempt = tryLock(c.stream, 100, c.length, c.kind);
    EXPECT_FALSE(attempt) << c.what;
    EXPECT_EQ(attempt.refusal.reason, c.error) << c.what;
    EXPECT_EQ(lockRefusal(c.stream).reason, c.error) << c.what;
    EXPECT_EQ(counter.calls(Call::Lock), 0) << c.what;
    EXPECT_TRUE(tryLock(b, 0, 0xFFFFFFFFu, LockKind::Exclusive)) << c.what;
    unlock(b, 0, 0xFFFFFFFFu);
  }
  EXPECT_TRUE(tryLock(reader, 100, 10, LockKind::Shared));
  closeStream(reader);
}

// An unlock of length 0 would release every lock of the open from its offset
// on; it releases nothing.
TEST_F(LockTest, UnlockOfLengthZeroReleasesNothing) {
  ASSERT_TRUE(tryLock(a, 100, 10, LockKind::Exclusive));
  unlock(a, 0, 0);
  unlock(a, 100, 0);
  EXPECT_FALSE(tryLock(b, 100, 10, LockKind::Shared));
  unlock(a, 100, 10);
  EXPECT_TRUE(tryLock(b, 100, 10, LockKind::Shared));
}

}  // namespace
}  // namespace sysio

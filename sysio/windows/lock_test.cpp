#include "sysio/lock.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "sysio/stream.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace sysio {
namespace {

class WindowsLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.at("f.dat");
    testsupport::writeText(path, std::string(100, 'x'));
    a = openStream(path.c_str(), "r+b", Share::DenyNone).stream;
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

// Locks belong to the handle, as DOS locks do: two handles in one process
// exclude each other, over overlapping bytes only.
TEST_F(WindowsLockTest, TwoHandlesOfOneFileConflictOverlappingOnly) {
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

TEST_F(WindowsLockTest, SharedLocksCoexistAndKeepAnExclusiveOneOut) {
  ASSERT_TRUE(tryLock(a, 0, 10, LockKind::Shared));
  EXPECT_TRUE(tryLock(b, 0, 10, LockKind::Shared));
  unlock(b, 0, 10);
  EXPECT_FALSE(tryLock(b, 5, 10, LockKind::Exclusive));
  unlock(a, 0, 10);
  EXPECT_TRUE(tryLock(b, 5, 10, LockKind::Exclusive));
}

TEST_F(WindowsLockTest, ClosingAnotherHandleKeepsTheLock) {
  ASSERT_TRUE(tryLock(a, 0, 10, LockKind::Exclusive));
  closeStream(openStream(path.c_str(), "r+b", Share::DenyNone).stream);
  EXPECT_FALSE(tryLock(b, 0, 10, LockKind::Exclusive));
}

// What the host would make of these is not what a DOS caller meant, so the
// refusal comes before any host call, and nothing is left locked.
TEST_F(WindowsLockTest, ZeroLengthsAndAReadersExclusiveLockAreRefusedBeforeTheHost) {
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
    EXPECT_EQ(tryLock(c.stream, 100, c.length, c.kind).refusal.reason, c.error) << c.what;
    EXPECT_EQ(counter.calls(Call::Lock), 0) << c.what;
    EXPECT_TRUE(tryLock(b, 0, 0xFFFFFFFFu, LockKind::Exclusive)) << c.what;
    unlock(b, 0, 0xFFFFFFFFu);
  }
  EXPECT_TRUE(tryLock(reader, 100, 10, LockKind::Shared));
  closeStream(reader);
}

// Windows keeps each region of a handle apart: an unlock releases only a
// region named exactly as it was locked, never part of one, and never its
// neighbour. The lock a writer holds its temporary by relies on that.
TEST_F(WindowsLockTest, AnUnlockReleasesOnlyTheRegionItNames) {
  ASSERT_TRUE(tryLock(a, 0, 10, LockKind::Exclusive));
  ASSERT_TRUE(tryLock(a, 10, 10, LockKind::Exclusive));
  unlock(a, 10, 10);
  unlock(a, 0, 5);
  unlock(a, 0, 0);
  EXPECT_FALSE(tryLock(b, 0, 1, LockKind::Shared));
  EXPECT_FALSE(tryLock(b, 9, 1, LockKind::Shared));
  EXPECT_TRUE(tryLock(b, 10, 10, LockKind::Shared));
  unlock(a, 0, 10);
  EXPECT_TRUE(tryLock(b, 0, 10, LockKind::Shared));
}

}  // namespace
}  // namespace sysio

#include "sysio/lock.h"

#include <gtest/gtest.h>

#include "sysio/lock_test_fixture.h"

namespace sysio {
namespace {

using WindowsLockTest = LockTest;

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

/*
 * Changes the shared settings through their setters, resets once, then reads them back through the
 * getters.
 */
#include "sysio/sysio_state.h"

#include <gtest/gtest.h>

#include "sysio/drive_map.h"
#include "sysio/fault.h"
#include "sysio/lock.h"
#include "sysio/retry_policy.h"
#include "sysio/stream.h"
#include "testsupport/file_bytes.h"
#include "testsupport/lock_probe.h"
#include "testsupport/temp_dir.h"

namespace sysio {
namespace {

struct FailEverything : FaultHook {
  // A nonzero answer for every call, so a hook left installed can be told from none.
  int before(Call, std::size_t*) override { return EIO; }
};

// One reset puts back every piece a test may have changed, and closes the
// streams it left open, with their locks.
TEST(SysioStateTest, ResetPutsEveryPieceBackAndClosesTheStreams) {
  testsupport::TempDir dir;
  testsupport::writeText(dir.at("f.dat"), "0123456789");
  Stream* held = openStream(dir.at("f.dat").c_str(), "r+b", Share::DenyNone).stream;
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(tryLock(held, 0, 4, LockKind::Exclusive));
  setRetryPolicy({5, 2, {}, 3});
  DriveMap map;
  // Index 2 is drive C, counting A as 0.
  map.directories[2] = "/srv/dos/c";
  setDriveMap(map);
  FailEverything hook;
  // Installed last, so that it cannot fail the open and lock above; the reset must drop this
  // pointer to a local.
  setFaultHook(&hook);

  resetSysioState();

  // Compared with a default-built policy, so changed defaults need no edit here.
  const RetryPolicy fresh;
  EXPECT_EQ(retryPolicy().attempts, fresh.attempts);
  EXPECT_EQ(retryPolicy().delayMs, fresh.delayMs);
  EXPECT_EQ(retryPolicy().backOffMs, fresh.backOffMs);
  EXPECT_EQ(retryPolicy().noticeAfterMs, fresh.noticeAfterMs);
  EXPECT_EQ(injectedFault(Call::Open), 0);
  EXPECT_EQ(mappedDrive('C'), nullptr);
  EXPECT_TRUE(testsupport::lockFree(dir.at("f.dat"))) << "the stream and its lock are gone";
}

}  // namespace
}  // namespace sysio

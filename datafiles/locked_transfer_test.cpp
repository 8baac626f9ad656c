#include "datafiles/locked_transfer.h"

#include <gtest/gtest.h>

#include "datafiles/byte_locks.h"
#include "datafiles/file_paths.h"
#include "datafiles/shared_open.h"
#include "sysio/testing/child_process.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"
#include "testsupport/lock_probe.h"

namespace datafiles {
namespace {

using testsupport::FaultInjector;
using testsupport::HookScope;

class LockedTransferTest : public testsupport::DataFilesTest {};

TEST_F(LockedTransferTest, TransferLocksNothingWhenSharingIsOffOrEmpty) {
  Stream* s = openShared(hostPath("t.dat").c_str(), "w+b", Share::DenyNone);
  ASSERT_NE(s, nullptr);
  char buf[16] = "0123456789abcde";
  FaultInjector counter;
  HookScope scope(&counter);
  shareActive = 0;
  EXPECT_EQ(lockedWrite(buf, 4, 2, s), 2);
  EXPECT_EQ(counter.calls(sysio::Call::Lock), 0);
  shareActive = 1;
  EXPECT_EQ(lockedWrite(buf, 0, 5, s), 0);
  EXPECT_EQ(lockedRead(buf, 5, 0, s), 0);
  EXPECT_EQ(counter.calls(sysio::Call::Lock), 0);
  sysio::seek(s, 0);
  EXPECT_EQ(lockedRead(buf, 4, 2, s), 2);
  EXPECT_EQ(counter.calls(sysio::Call::Lock), 1);
  sysio::closeStream(s);
}

TEST_F(LockedTransferTest, LockHeldPastThePolicyMakesTheTransferReturnZero) {
  testsupport::writeText(hostPath("t.dat"), "0123456789");
  Stream* holder = openShared(hostPath("t.dat").c_str(), "r+b", Share::DenyNone);
  Stream* s = openShared(hostPath("t.dat").c_str(), "r+b", Share::DenyNone);
  ASSERT_TRUE(sysio::tryLock(holder, 4, 2, sysio::LockKind::Exclusive));
  char buf[4] = {'z', 'z', 'z', 'z'};
  sysio::seek(s, 3);
  EXPECT_EQ(lockedRead(buf, 2, 2, s), 0);  // bytes 3..6 overlap the held 4..5
  EXPECT_EQ(buf[0], 'z');
  EXPECT_EQ(sysio::tell(s), 3);
  EXPECT_EQ(lockedWrite("AAAA", 4, 1, s), 0);
  EXPECT_EQ(testsupport::readText(hostPath("t.dat")), "0123456789");
  sysio::unlock(holder, 4, 2);
  EXPECT_EQ(lockedRead(buf, 2, 2, s), 2);
  EXPECT_EQ(std::string(buf, 4), "3456");
}

TEST_F(LockedTransferTest, RegionHeldBrieflyByAnotherProcessIsReadAfterRelease) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  testsupport::writeText(hostPath("t.dat"), "0123456789");
  const std::string path = hostPath("t.dat");
  // The child holds the region for about 40 ms; the policy would give up after
  // 400 ms, so the read must succeed once the region is free.
  sysio::setRetryPolicy({200, 2});
  const int child = sysio::test::spawnChild([&] {
    Stream* s = sysio::openStream(path.c_str(), "r+b", Share::DenyNone).stream;
    if (!sysio::tryLock(s, 0, 10, sysio::LockKind::Exclusive)) return 1;
    testsupport::writeText(path + ".held", "");
    sysio::sleepMilliseconds(40);
    return 0;
  });
  while (fileExists((path + ".held").c_str()) == 0) sysio::sleepMilliseconds(1);
  Stream* s = openShared(path.c_str(), "r+b", Share::DenyNone);
  char buf[10];
  EXPECT_EQ(lockedRead(buf, 10, 1, s), 1);
  EXPECT_EQ(sysio::test::waitChild(child), 0);
}

// The same on every host, with the built lock_holder as the other node: it
// is killed (TerminateProcess on Windows) while the read waits for its lock,
// and the read goes on at its next attempt, within the policy.
TEST_F(LockedTransferTest, RegionOfANodeKilledDuringTheWaitIsReadAtTheNextAttempt) {
  testsupport::writeText(hostPath("t.dat"), "0123456789");
  const std::string held = hostPath("held");
  const int holder =
      sysio::test::startProgram({LOCK_HOLDER_BINARY, hostPath("t.dat"), "2", "4", held}, dir.str(),
                                hostPath("out"), hostPath("err"));
  ASSERT_GT(holder, 0);
  ASSERT_TRUE(sysio::test::awaitFlag(held, 30000)) << testsupport::readText(hostPath("err"));
  ASSERT_FALSE(testsupport::lockFree(hostPath("t.dat"))) << "the read's first attempt is refused";
  // The kill comes when the first attempt has been refused.
  struct KillAtSecondLock : sysio::FaultHook {
    int holder = -1;
    int locks = 0;
    int before(sysio::Call call, std::size_t*) override {
      if (call == sysio::Call::Lock && ++locks == 2) kill();
      return 0;
    }
    void kill() {
      if (holder < 0) return;
      sysio::test::killChild(holder);
      sysio::test::waitChild(holder);
      holder = -1;
    }
  } hook;
  hook.holder = holder;
  sysio::setRetryPolicy({200, 2});
  Stream* s = openShared(hostPath("t.dat").c_str(), "r+b", Share::DenyNone);
  ASSERT_NE(s, nullptr);
  char buf[10];
  {
    HookScope scope(&hook);
    EXPECT_EQ(lockedRead(buf, 10, 1, s), 1);
  }
  hook.kill();  // should the read not have reached it
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  sysio::closeStream(s);
}

}  // namespace
}  // namespace datafiles

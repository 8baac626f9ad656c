/*
 * Runs shared opens, locked transfers and the path helpers against files in the fixture's
 * directory. A FaultInjector, in force while its HookScope lives, counts the host calls or makes
 * them fail, so a test can tell one attempt from a full round of retries. Lock conflicts are real
 * ones, made through a second stream or a child process. They need shareActive nonzero, since
 * otherwise acquireLock succeeds without locking anything.
 */
#include "bbsdata/shared_access.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "sysio/child_process.h"
#include "testsupport/fault_injector.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/file_bytes.h"

namespace bbsdata {
namespace {

using testsupport::FaultInjector;
using testsupport::HookScope;

TEST(JoinPath, AddsExactlyOneBackslash) {
  struct Case {
    const char* dir;
    const char* name;
    const char* joined;
  };
  // Only the directory's last character decides about the backslash, so "C:" gains one. The
  // percent signs in the last case must come through unchanged: a directory is data, never a
  // format.
  const Case cases[] = {
      {"C:\\BBS", "MWORK\\USERS.DAT", "C:\\BBS\\MWORK\\USERS.DAT"},
      {"C:\\BBS\\", "MWORK\\USERS.DAT", "C:\\BBS\\MWORK\\USERS.DAT"},
      {"C:", "MWORK\\USERS.DAT", "C:\\MWORK\\USERS.DAT"},
      {"", "MWORK\\USERS.DAT", "\\MWORK\\USERS.DAT"},
      {"C:\\100%\\%s", "X", "C:\\100%\\%s\\X"},
  };
  for (const Case& c : cases) {
    char out[pathBufferSize];
    EXPECT_STREQ(joinPath(out, c.dir, c.name), c.joined) << c.dir;
  }
}

class SharedAccessTest : public testsupport::DataFilesTest {};

TEST_F(SharedAccessTest, OverLongPathIsRefusedNotCut) {
  const std::string dir(70, 'D');
  char out[pathBufferSize];
  // Filled beforehand so that the empty result proves joinPath cleared the buffer rather than left
  // it untouched.
  strcpy(out, "unchanged");
  joinPath(out, dir.c_str(), "MWORK\\USERS.DAT");  // 70 + 1 + 15 = 86
  EXPECT_STREQ(out, "");
  ASSERT_EQ(testsupport::fatalMessages().size(), 1u);
  EXPECT_NE(testsupport::fatalMessages()[0].find("Path too long"), std::string::npos);
  // 64 + 1 + 15 = 80 characters, which with the NUL fill pathCapacity exactly; one more would be
  // refused.
  joinPath(out, std::string(64, 'D').c_str(), "MWORK\\USERS.DAT");  // exactly 80
  EXPECT_EQ(std::strlen(out), 80u);
}

TEST_F(SharedAccessTest, OpenOfAMissingDirectoryIsOneAttempt) {
  FaultInjector counter;
  HookScope scope(&counter);
  sysio::OpenResult why;
  EXPECT_EQ(openShared(hostPath("nodir/x.dat").c_str(), "r+b", Share::DenyNone, &why), nullptr);
  EXPECT_EQ(why.status, sysio::OpenStatus::NotFound);
  // NotFound is not Failed, so the retry loop ends after its first pass.
  EXPECT_EQ(counter.calls(sysio::Call::Open), 1);
}

TEST_F(SharedAccessTest, ExclusiveCreateOfAnExistingFileIsOneAttempt) {
  testsupport::writeText(hostPath("x.dat"), "x");
  FaultInjector counter;
  HookScope scope(&counter);
  sysio::OpenResult why;
  EXPECT_EQ(openShared(hostPath("x.dat").c_str(), "w+bx", Share::DenyNone, &why), nullptr);
  EXPECT_EQ(why.error, EEXIST);
  EXPECT_EQ(counter.calls(sysio::Call::Open), 1);
  // A plain "w+b" would have emptied the file; the refused create must leave its content alone.
  EXPECT_EQ(testsupport::readText(hostPath("x.dat")), "x");
}

// A lasting refusal is answered after one attempt and without a word (the
// caller reports it); a passing one is tried through the policy, and the
// operator is told once, when the wait begins, with the reason.
TEST_F(SharedAccessTest, OnlyPassingRefusalsAreWaitedForAndAnnounced) {
  struct Case {
    int error;
    bool waited;
  };
  const Case cases[] = {{EACCES, false}, {EPERM, false},  {EROFS, false},  {ELOOP, false},
                        {EISDIR, false}, {EMFILE, true},  {ENFILE, true},  {EBUSY, true},
                        {EAGAIN, true},  {ETXTBSY, true}, {EINTR, true}};
  testsupport::writeText(hostPath("x.dat"), "x");
  const std::string path = hostPath("x.dat");
  for (const Case& c : cases) {
    FaultInjector counter;
    // Every open fails with the same error, so a passing refusal uses up the whole policy instead
    // of succeeding on a later attempt.
    counter.arm(testsupport::everyCall(sysio::Call::Open, c.error));
    HookScope scope(&counter);
    sysio::OpenResult why;
    testing::internal::CaptureStderr();
    EXPECT_EQ(openShared(path.c_str(), "r+b", Share::DenyNone, &why), nullptr);
    const std::string notices = testing::internal::GetCapturedStderr();
    EXPECT_EQ(why.error, c.error);
    // The expected count is taken from the policy in force, so changing the number of attempts
    // does not break this test.
    EXPECT_EQ(counter.calls(sysio::Call::Open), c.waited ? sysio::attemptCount(sysio::retryPolicy()) : 1)
        << std::strerror(c.error);
    // openShared ends its notice with a carriage return and a newline, but only the newline is
    // expected on standard error. Comparing the whole text also proves that the notice appears
    // once, not once per attempt.
    EXPECT_EQ(notices, c.waited ? "Waiting: " + path + " cannot be opened yet (" +
                                      std::strerror(c.error) + ")\n"
                                : "");
  }
}

TEST_F(SharedAccessTest, TransferLocksNothingWhenSharingIsOffOrEmpty) {
  Stream* s = openShared(hostPath("t.dat").c_str(), "w+b", Share::DenyNone);
  ASSERT_NE(s, nullptr);
  char buf[16] = "0123456789abcde";
  FaultInjector counter;
  HookScope scope(&counter);
  shareActive = 0;
  // The result counts items, not bytes: two items of four bytes.
  EXPECT_EQ(lockedWrite(buf, 4, 2, s), 2);
  EXPECT_EQ(counter.calls(sysio::Call::Lock), 0);
  shareActive = 1;
  // Either factor being zero gives length 0, which takes no lock and moves nothing. A size of 0
  // must also return before the division that turns bytes into items.
  EXPECT_EQ(lockedWrite(buf, 0, 5, s), 0);
  EXPECT_EQ(lockedRead(buf, 5, 0, s), 0);
  EXPECT_EQ(counter.calls(sysio::Call::Lock), 0);
  // The first write left the position at byte 8, the end of the file; without going back the read
  // would find nothing.
  sysio::seek(s, 0);
  EXPECT_EQ(lockedRead(buf, 4, 2, s), 2);
  EXPECT_EQ(counter.calls(sysio::Call::Lock), 1);
  sysio::closeStream(s);
}

TEST_F(SharedAccessTest, LockHeldPastThePolicyMakesTheTransferReturnZero) {
  testsupport::writeText(hostPath("t.dat"), "0123456789");
  // Two separate opens in one process: the lock belongs to the open file, so the holder's lock
  // keeps out the other stream too.
  Stream* holder = openShared(hostPath("t.dat").c_str(), "r+b", Share::DenyNone);
  Stream* s = openShared(hostPath("t.dat").c_str(), "r+b", Share::DenyNone);
  ASSERT_TRUE(sysio::tryLock(holder, 4, 2, sysio::LockKind::Exclusive));
  char buf[4] = {'z', 'z', 'z', 'z'};
  sysio::seek(s, 3);
  EXPECT_EQ(lockedRead(buf, 2, 2, s), 0);  // bytes 3..6 overlap the held 4..5
  EXPECT_EQ(buf[0], 'z');
  // The lock comes before the transfer, so a refusal leaves both the buffer and the position as
  // they were.
  EXPECT_EQ(sysio::tell(s), 3);
  EXPECT_EQ(lockedWrite("AAAA", 4, 1, s), 0);
  EXPECT_EQ(testsupport::readText(hostPath("t.dat")), "0123456789");
  sysio::unlock(holder, 4, 2);
  // No seek is needed: the position is still 3 after both refusals, so four bytes from there give
  // "3456".
  EXPECT_EQ(lockedRead(buf, 2, 2, s), 2);
  EXPECT_EQ(std::string(buf, 4), "3456");
}

TEST_F(SharedAccessTest, RegionHeldBrieflyByAnotherProcessIsReadAfterRelease) {
  testsupport::writeText(hostPath("t.dat"), "0123456789");
  const std::string path = hostPath("t.dat");
  // The child holds the region for about 40 ms; the policy would give up after
  // 400 ms, so the read must succeed once the region is free.
  sysio::setRetryPolicy({200, 2});
  const int child = sysio::test::spawnChild([&] {
    Stream* s = sysio::openStream(path.c_str(), "r+b", Share::DenyNone).stream;
    if (!sysio::tryLock(s, 0, 10, sysio::LockKind::Exclusive)) return 1;
    // The marker file appears only once the lock is held. The parent waits for it, so its read
    // cannot slip in before the child has the region.
    testsupport::writeText(path + ".held", "");
    sysio::sleepMilliseconds(40);
    // The child does not unlock; its lock goes when the process ends.
    return 0;
  });
  while (fileExists((path + ".held").c_str()) == 0) sysio::sleepMilliseconds(1);
  Stream* s = openShared(path.c_str(), "r+b", Share::DenyNone);
  char buf[10];
  EXPECT_EQ(lockedRead(buf, 10, 1, s), 1);
  // Exit code 0 confirms that the child did get its lock, so the read above really met a held
  // region.
  EXPECT_EQ(sysio::test::waitChild(child), 0);
}

TEST_F(SharedAccessTest, FileLengthKeepsThePosition) {
  testsupport::writeText(hostPath("t.dat"), std::string(4097, 'x'));
  Stream* s = openShared(hostPath("t.dat").c_str(), "r+b", Share::DenyNone);
  // A position that is neither the start nor the end would reveal a length found by seeking
  // without returning.
  sysio::seek(s, 17);
  EXPECT_EQ(fileLength(s), 4097);
  EXPECT_EQ(sysio::tell(s), 17);
}

TEST_F(SharedAccessTest, FileExistsForFilesAndDirectories) {
  testsupport::writeText(hostPath("t.dat"), "");
  // The file was created as t.dat and is asked for in capitals, so the lookup must ignore case.
  // Being empty does not make it missing.
  EXPECT_EQ(fileExists(dosPath("T.DAT").c_str()), 1);
  EXPECT_EQ(fileExists(dosPath("MWORK").c_str()), 1);
  EXPECT_EQ(fileExists(dosPath("NOPE.DAT").c_str()), 0);
}

}  // namespace
}  // namespace bbsdata

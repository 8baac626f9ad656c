#include "sysio/file_watch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>

#include "sysio/file_watch_test_fixture.h"
#include "sysio/stream.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace sysio {
namespace {

namespace fs = std::filesystem;

TEST_P(FileWatchTest, NothingChangedTimesOut) {
  const auto watcher = watch();
  EXPECT_EQ(watcher->waitForChange(0), WatchWait::TimedOut);
}

// A burst of writes is one change, and what came before a Changed is not
// told again.
TEST_P(FileWatchTest, ARewriteInPlaceIsOneChange) {
  const auto watcher = watch();
  rewriteInPlace('b');
  // Both rewrites put 4096 bytes at offset 4096, so the size stays 8192 and polling has only the
  // time to go by.
  rewriteInPlace('c');
  EXPECT_EQ(watcher->waitForChange(changeDeadlineMs), WatchWait::Changed);
  EXPECT_EQ(watcher->waitForChange(0), WatchWait::TimedOut);
}

TEST_P(FileWatchTest, AFileRenamedOverTheOldOneIsAChange) {
  const auto watcher = watch();
  testsupport::writeText(dir.at("MWORK/WHOSON.NEW"), "new");
  fs::rename(dir.at("MWORK/WHOSON.NEW"), file());
  EXPECT_EQ(watcher->waitForChange(changeDeadlineMs), WatchWait::Changed);
  // Watching goes on for the new file.
  fs::last_write_time(file(), fs::file_time_type::clock::now() - std::chrono::hours(2));
  EXPECT_EQ(watcher->waitForChange(changeDeadlineMs), WatchWait::Changed);
}

TEST_P(FileWatchTest, RemovalAndCreationAreChanges) {
  const auto watcher = watch();
  fs::remove(file());
  // This wait must come between removal and creation: polling keeps the missing file as its last
  // look, so the return of the file differs from it.
  EXPECT_EQ(watcher->waitForChange(changeDeadlineMs), WatchWait::Changed);
  testsupport::writeText(file(), "back");
  EXPECT_EQ(watcher->waitForChange(changeDeadlineMs), WatchWait::Changed);
}

// The other files of the directory (USERS.DAT beside WHOSON.DAT) change
// all the time; they must not redraw anything.
TEST_P(FileWatchTest, OtherFilesOfTheDirectoryAreNoChange) {
  const auto watcher = watch();
  testsupport::writeText(dir.at("MWORK/USERS.DAT"), "users");
  testsupport::writeText(dir.at("MWORK/USERS.DAT"), "users, again");
  EXPECT_EQ(watcher->waitForChange(0), WatchWait::TimedOut);
  // Polling looks at once and then every 500 ms, so these 1000 ms give it later looks as well.
  EXPECT_EQ(watcher->waitForChange(2 * pollingIntervalMs), WatchWait::TimedOut);
}

// A walk opens the data files for reading and writing, as the nodes do, and
// closes them unwritten: a watcher that took that for a change would walk
// for ever after its own walks.
TEST_P(FileWatchTest, AnOpenForWritingClosedUnwrittenIsNoChange) {
  const auto watcher = watch();
  for (int i = 0; i < 3; ++i) {
    Stream* s = openStream(file().c_str(), "r+b", Share::DenyNone).stream;
    ASSERT_NE(s, nullptr);
    char byte = 0;
    EXPECT_EQ(read(s, &byte, 1), 1u);
    closeStream(s);
  }
  EXPECT_EQ(watcher->waitForChange(0), WatchWait::TimedOut);
  EXPECT_EQ(watcher->waitForChange(2 * pollingIntervalMs), WatchWait::TimedOut);
}

// tarvelin watches WHOSON.DAT and USERS.DAT in MWORK and its configuration
// elsewhere through one watcher: each change names its file, and a change
// of one file is not told of another.
TEST_P(FileWatchTest, SeveralFilesInSeveralDirectoriesTellWhichChanged) {
  const std::string users = dir.at("MWORK/USERS.DAT"), config = dir.at("TARVELIN.CFG");
  for (const std::string& p : {users, config}) {
    testsupport::writeText(p, "first");
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  const auto watcher = watchFiles({file(), users, config}, GetParam(), 50);
  EXPECT_EQ(watcher->waitForChange(0), WatchWait::TimedOut);
  const struct {
    std::string path;
    std::uint32_t bit;
  } cases[] = {{users, 2}, {file(), 1}, {config, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    testsupport::writeText(c.path, "changed, " + c.path);
    ASSERT_EQ(watcher->waitForChange(changeDeadlineMs), WatchWait::Changed);
    EXPECT_EQ(watcher->changedFiles(), c.bit);
    EXPECT_EQ(watcher->waitForChange(0), WatchWait::TimedOut);
  }
  // Two files changed before one wait: both are told, at once or in turn.
  testsupport::writeText(users, "both");
  testsupport::writeText(config, "both");
  std::uint32_t seen = 0;
  while (seen != 6 && watcher->waitForChange(changeDeadlineMs) == WatchWait::Changed)
    seen |= watcher->changedFiles();
  EXPECT_EQ(seen, 6u);
}

INSTANTIATE_TEST_SUITE_P(Methods, FileWatchTest,
                         ::testing::Values(WatchMethod::Best, WatchMethod::Polling),
                         watchMethodName);

TEST(FileWatchFallbackTest, PollsWhereTheHostsNotificationCannotBeHad) {
  testsupport::TempDir dir;
  testsupport::writeText(dir.at("WHOSON.DAT"), "x");
  EXPECT_TRUE(watchFile(dir.at("WHOSON.DAT").c_str())->notified());
  EXPECT_FALSE(watchFile(dir.at("WHOSON.DAT").c_str(), WatchMethod::Polling)->notified());

  testsupport::FaultInjector refused(testsupport::everyCall(Call::Open, ENOSYS));
  refused.install();
  const auto watcher = watchFile(dir.at("WHOSON.DAT").c_str());
  EXPECT_FALSE(watcher->notified());
  refused.disarm();
  // Six bytes in place of one: polling sees the new size even if the clock has not ticked since
  // its first look.
  testsupport::writeText(dir.at("WHOSON.DAT"), "longer");
  EXPECT_EQ(watcher->waitForChange(changeDeadlineMs), WatchWait::Changed);
}

// A look that the host refuses ends polling.
TEST(FileWatchFallbackTest, APollingLookTheHostRefusesFails) {
  testsupport::TempDir dir;
  testsupport::writeText(dir.at("WHOSON.DAT"), "x");
  // Made before the fault is installed, so the first look succeeds and the failure comes from the
  // wait's own look.
  const auto polling = watchFile(dir.at("WHOSON.DAT").c_str(), WatchMethod::Polling);
  testsupport::FaultInjector refused(testsupport::everyCall(Call::Stat, EIO));
  refused.install();
  // Even with a timeout of 0 polling looks before it checks the time left, hence Failed rather
  // than TimedOut.
  EXPECT_EQ(polling->waitForChange(0), WatchWait::Failed);
}

}  // namespace
}  // namespace sysio

#include "sysio/file_watch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "sysio/file_watch_test_fixture.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace sysio {
namespace {

namespace fs = std::filesystem;

// The directory's own end, which inotify tells and Windows keeps from view
// while a watch holds the directory.
TEST(FileWatchFallbackTest, AWatchWhoseDirectoryWentFails) {
  testsupport::TempDir dir;
  fs::create_directories(dir.at("MWORK"));
  testsupport::writeText(dir.at("MWORK/WHOSON.DAT"), "x");
  const auto watcher = watchFile(dir.at("MWORK/WHOSON.DAT").c_str());
  ASSERT_TRUE(watcher->notified());
  fs::remove_all(dir.at("MWORK"));
  // The removal of the file comes first, then the directory's own end.
  WatchWait last = WatchWait::Changed;
  for (int i = 0; i < 3 && last == WatchWait::Changed; ++i)
    last = watcher->waitForChange(changeDeadlineMs);
  EXPECT_EQ(last, WatchWait::Failed);
}

}  // namespace
}  // namespace sysio

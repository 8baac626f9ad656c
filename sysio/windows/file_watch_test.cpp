#include "sysio/file_watch.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "sysio/file_watch_test_fixture.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace sysio {
namespace {

namespace fs = std::filesystem;

// What Windows does to a watched file that POSIX does not: a replacement
// that keeps the old file's creation time, and a node's writes through a
// handle it keeps open. Both ways of watching.
class WindowsFileWatchTest : public FileWatchTest {};

// The bulletin writer's way on Windows: ReplaceFileW gives the new file the
// old one's creation time, so its size and write time must tell.
TEST_P(WindowsFileWatchTest, AReplaceFileReplacementIsAChange) {
  const auto watcher = watch();
  const std::string next = dir.at("MWORK/WHOSON.NEW");
  testsupport::writeText(next, std::string(4096, 'b'));
  ASSERT_NE(
      ReplaceFileW(fs::path(file()).c_str(), fs::path(next).c_str(), nullptr, 0, nullptr, nullptr),
      0);
  EXPECT_EQ(watcher->waitForChange(changeDeadlineMs), WatchWait::Changed);
  EXPECT_EQ(watcher->waitForChange(0), WatchWait::TimedOut);
}

// A node rewrites its record in place and keeps the file open.
TEST_P(WindowsFileWatchTest, AWriteThroughAHandleKeptOpenIsAChange) {
  const auto watcher = watch();
  const HANDLE node = CreateFileW(fs::path(file()).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(node, INVALID_HANDLE_VALUE);
  const std::string record(4096, 'c');
  OVERLAPPED at{};
  at.Offset = 4096;
  DWORD put = 0;
  EXPECT_NE(WriteFile(node, record.data(), static_cast<DWORD>(record.size()), &put, &at), 0);
  EXPECT_EQ(watcher->waitForChange(changeDeadlineMs), WatchWait::Changed);
  CloseHandle(node);
}

// A copy keeps its source's time by setting it; Wine tells a time set only
// as a change of attributes.
TEST_P(WindowsFileWatchTest, AWriteTimeSetIsAChange) {
  const auto watcher = watch();
  fs::last_write_time(file(), fs::file_time_type::clock::now() - std::chrono::hours(2));
  EXPECT_EQ(watcher->waitForChange(changeDeadlineMs), WatchWait::Changed);
}

INSTANTIATE_TEST_SUITE_P(Methods, WindowsFileWatchTest,
                         ::testing::Values(WatchMethod::Best, WatchMethod::Polling),
                         watchMethodName);

// A bare name and a name on a drive ("C:NAME") are in the current directory.
TEST(WindowsFileWatchPathTest, AFileNamedWithoutItsDirectoryIsWatched) {
  testsupport::TempDir dir;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  testsupport::writeText("WHOSON.DAT", "x");
  const std::string onTheDrive = dir.str().substr(0, 2) + "WHOSON.DAT";
  for (const std::string& path : {std::string("WHOSON.DAT"), onTheDrive}) {
    const auto watcher = watchFile(path.c_str());
    EXPECT_TRUE(watcher->notified()) << path;
    testsupport::writeText("WHOSON.DAT", "longer " + path);
    EXPECT_EQ(watcher->waitForChange(changeDeadlineMs), WatchWait::Changed) << path;
  }
  fs::current_path(before);
}

}  // namespace
}  // namespace sysio

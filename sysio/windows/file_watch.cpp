// The Windows twin of posix/file_watch.cpp (file_watch.h has the contract).
// What differs, and why:
// - The host's notification is a change notification on each file's
//   directory (FindFirstChangeNotificationW: last write, file names, size,
//   attributes), so that a file renamed over the old one counts too, as on
//   POSIX. Such a notice names no file: after each, the watcher looks at the
//   file as polling does, and a notice that leaves the file as it was
//   (another file of the directory) is no change. So the notified watcher
//   shares polling's blind spot: a rewrite of the same size within the
//   host's clock tick of the previous look is not told.
// - A look is a Stat of the path (GetFileAttributesExW), which opens
//   nothing: the file's identity (its file index) is had only through an
//   open handle, so a replacement is told by its size, its write time or its
//   creation time instead.
// - A notice that can no longer be renewed, or a look that the host
//   refuses, ends the notified watcher (Failed). A watched directory that
//   is removed stays, marked for removal, while the watch holds it; Wine
//   tells nothing of that and shows the directory as it was, so there the
//   watcher waits on where POSIX's ends with the directory.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sysio/file_watch.h"
#include "sysio/internal/polling_watcher.h"
#include "sysio/path_map.h"
#include "sysio/windows/host_call.h"
#include "sysio/windows/wide_path.h"

namespace sysio {
namespace {

std::uint64_t ticksOf(const FILETIME& t) {
  return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

// What a look compares: a write moves the write time, a truncation the size,
// a file renamed over the old one brings its own creation time (one that
// ReplaceFileW puts in place keeps the old one's: its write time tells).
struct Look {
  bool exists = false;
  std::uint64_t size = 0;
  std::uint64_t written = 0;
  std::uint64_t created = 0;
  bool operator==(const Look&) const = default;
};

// false when the host refused for another reason than a missing file.
bool lookAt(const std::wstring& path, Look& look) {
  look = {};
  WIN32_FILE_ATTRIBUTE_DATA data{};
  const int reason = hostCall(Call::Stat, [&] {
    return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
  });
  if (reason != 0) return isNotFoundError(reason);
  look = {true, (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow,
          ticksOf(data.ftLastWriteTime), ticksOf(data.ftCreationTime)};
  return true;
}

// One change notification per directory; each file knows its directory's.
struct WatchedFile {
  std::size_t directory = 0;
  std::wstring path;
  Look last;
};

class NotifiedWatcher : public FileWatcher {
 public:
  NotifiedWatcher(std::vector<HANDLE> changes, std::vector<WatchedFile> files)
      : changes_(std::move(changes)), files_(std::move(files)) {
    for (WatchedFile& f : files_) healthy_ = lookAt(f.path, f.last) && healthy_;
  }
  ~NotifiedWatcher() override {
    for (const HANDLE change : changes_)
      hostRelease([&] { return FindCloseChangeNotification(change) != 0; });
  }
  NotifiedWatcher(const NotifiedWatcher&) = delete;
  NotifiedWatcher& operator=(const NotifiedWatcher&) = delete;

  WatchWait waitForChange(int timeoutMs) override {
    const WatchClock::time_point start = WatchClock::now();
    changed_ = 0;
    while (healthy_) {
      const int left = remainingWaitMs(timeoutMs, start);
      DWORD woke = WAIT_FAILED;
      if (hostCall(Call::Read, [&] {
            woke = WaitForMultipleObjects(static_cast<DWORD>(changes_.size()), changes_.data(),
                                          FALSE, left < 0 ? INFINITE : static_cast<DWORD>(left));
            return woke != WAIT_FAILED;
          }) != 0)
        break;
      if (woke == WAIT_TIMEOUT) return WatchWait::TimedOut;
      const std::size_t directory = woke - WAIT_OBJECT_0;
      if (directory >= changes_.size()) break;
      // Renewed before the look, so that a change made after it is noticed.
      if (hostCall(Call::Read,
                   [&] { return FindNextChangeNotification(changes_[directory]) != 0; }) != 0)
        break;
      for (std::size_t i = 0; healthy_ && i < files_.size(); ++i) {
        if (files_[i].directory != directory) continue;
        Look now;
        healthy_ = lookAt(files_[i].path, now);
        if (!(now == files_[i].last)) {
          files_[i].last = now;
          changed_ |= std::uint32_t{1} << i;
        }
      }
      if (healthy_ && changed_ != 0) return WatchWait::Changed;
    }
    healthy_ = false;
    return WatchWait::Failed;
  }
  std::uint32_t changedFiles() const override { return changed_; }
  bool notified() const override { return true; }

 private:
  std::vector<HANDLE> changes_;
  std::vector<WatchedFile> files_;
  std::uint32_t changed_ = 0;
  bool healthy_ = true;
};

// Attributes too: Wine tells a write time that is set (inotify's IN_ATTRIB)
// only as a change of attributes.
constexpr DWORD watchedChanges = FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME |
                                 FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_ATTRIBUTES;

// The directory of path as the host names it: "." for a bare name, and a
// root or a drive kept with its separator ("C:\", "\").
std::string directoryOf(const std::string& path) {
  const std::size_t end = path.find_last_of("\\/:");
  if (end == std::string::npos) return ".";
  const std::string head = path.substr(0, end);
  return head.empty() || head.back() == ':' || path[end] == ':' ? path.substr(0, end + 1) : head;
}

std::unique_ptr<FileWatcher> notifiedWatcher(const std::vector<std::string>& paths) {
  std::vector<std::string> directories;
  std::vector<HANDLE> changes;
  std::vector<WatchedFile> files;
  const auto closeAll = [&] {
    for (const HANDLE change : changes)
      hostRelease([&] { return FindCloseChangeNotification(change) != 0; });
  };
  for (const std::string& path : paths) {
    const std::string directory = directoryOf(path);
    std::size_t at = 0;
    while (at < directories.size() && directories[at] != directory) ++at;
    if (at == directories.size()) {
      const std::wstring wide = widePath(directory);
      HANDLE change = INVALID_HANDLE_VALUE;
      if (hostCall(Call::Open, [&] {
            change = FindFirstChangeNotificationW(wide.c_str(), FALSE, watchedChanges);
            return change != INVALID_HANDLE_VALUE;
          }) != 0) {
        closeAll();
        return nullptr;
      }
      directories.push_back(directory);
      changes.push_back(change);
    }
    files.push_back({at, widePath(path), {}});
  }
  return std::make_unique<NotifiedWatcher>(std::move(changes), std::move(files));
}

}  // namespace

std::unique_ptr<FileWatcher> watchFiles(const std::vector<std::string>& dosPaths,
                                        WatchMethod method, int pollingMs) {
  std::vector<std::string> paths;
  for (const std::string& dosPath : dosPaths) paths.push_back(hostPath(dosPath.c_str()));
  if (method == WatchMethod::Best)
    if (std::unique_ptr<FileWatcher> notified = notifiedWatcher(paths)) return notified;
  std::vector<std::wstring> wide;
  for (const std::string& path : paths) wide.push_back(widePath(path));
  return std::make_unique<PollingWatcher<std::wstring, Look>>(std::move(wide), lookAt, pollingMs);
}

}  // namespace sysio

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "sysio/file_watch.h"
#include "sysio/internal/polling_watcher.h"
#include "sysio/path_map.h"
#include "sysio/posix/host_call.h"

namespace sysio {
namespace {

// What polling compares: a file renamed over the old one is a new inode, a
// write moves the modification time, a truncation the size.
struct Look {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};
  bool operator==(const Look& o) const {
    return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

// false when the host refused for another reason than a missing file.
bool lookAt(const std::string& path, Look& look) {
  look = {};
  struct stat st {};
  if (const int e = hostCall(Call::Stat, [&] { return ::stat(path.c_str(), &st); }))
    return isNotFoundError(e);
  look = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  return true;
}

// The directory is watched, not the file: the host BBS may replace the file
// by a rename, and a watch on the old inode would never hear of the new one.
// Files of one directory share its watch (inotify hands out one per inode).
struct WatchedFile {
  int watch = -1;
  std::string name;
};

class InotifyWatcher : public FileWatcher {
 public:
  InotifyWatcher(int fd, std::vector<WatchedFile> files) : fd_(fd), files_(std::move(files)) {}
  ~InotifyWatcher() override {
    hostRelease([&] { return ::close(fd_); });
  }
  InotifyWatcher(const InotifyWatcher&) = delete;
  InotifyWatcher& operator=(const InotifyWatcher&) = delete;

  WatchWait waitForChange(int timeoutMs) override {
    const WatchClock::time_point start = WatchClock::now();
    changed_ = 0;
    for (;;) {
      pollfd ready{fd_, POLLIN, 0};
      // The time left is worked out again for a poll made again after EINTR.
      int n = 0;
      if (hostCall(Call::Read, n,
                   [&] { return ::poll(&ready, 1, remainingWaitMs(timeoutMs, start)); }) != 0 ||
          (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        return WatchWait::Failed;
      if (n == 0) return WatchWait::TimedOut;
      if (!drainEvents()) return WatchWait::Failed;
      // Else only other files of the directories changed: wait on.
      if (changed_ != 0) return WatchWait::Changed;
    }
  }
  std::uint32_t changedFiles() const override { return changed_; }
  bool notified() const override { return true; }

 private:
  // Reads every event queued now, so that a burst is one change; false when
  // a watched directory went.
  bool drainEvents() {
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (;;) {
      std::size_t got = 0;
      if (hostTransfer(Call::Read, sizeof buffer, got,
                       [&](std::size_t n) { return ::read(fd_, buffer, n); }) != 0 ||
          got == 0)
        return true;  // EAGAIN: drained
      for (std::size_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) return false;
        for (std::size_t i = 0; event->len > 0 && i < files_.size(); ++i)
          if (files_[i].watch == event->wd && files_[i].name == event->name)
            changed_ |= std::uint32_t{1} << i;
        at += sizeof(inotify_event) + event->len;
      }
    }
  }

  int fd_;
  std::vector<WatchedFile> files_;
  std::uint32_t changed_ = 0;
};

// Not IN_CLOSE_WRITE: every open for writing sends it when closed, written
// or not, and the walks (as the nodes) open the data files so; a write
// itself is IN_MODIFY.
constexpr std::uint32_t watchedEvents = IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// The file systems whose changes another machine makes without this
// kernel's knowing (statfs's f_type): inotify would wait on them for ever.
constexpr unsigned long networkFileSystems[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE (sshfs and its kin)
    0x73757245,  // Coda
    0x5346414F,  // AFS
    0x01021997,  // 9P
    0x00C36400,  // Ceph
    0x564C,      // NCP
};

bool onNetworkFileSystem(const std::string& directory) {
  struct statfs fs {};
  if (hostCall(Call::Stat, [&] { return ::statfs(directory.c_str(), &fs); }) != 0) return false;
  const auto type = static_cast<unsigned long>(fs.f_type) & 0xFFFFFFFFUL;
  for (const unsigned long network : networkFileSystems)
    if (type == network) return true;
  return false;
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::unique_ptr<FileWatcher> inotifyWatcher(const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    if (onNetworkFileSystem(directoryOf(path))) return nullptr;
  int fd = -1;
  if (hostCall(Call::Open, fd, [] { return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }) != 0)
    return nullptr;
  std::vector<WatchedFile> files;
  for (const std::string& path : paths) {
    const std::string directory = directoryOf(path);
    int watch = -1;
    if (hostCall(Call::Open, watch,
                 [&] { return ::inotify_add_watch(fd, directory.c_str(), watchedEvents); }) != 0) {
      hostRelease([&] { return ::close(fd); });
      return nullptr;
    }
    const std::size_t slash = path.rfind('/');
    files.push_back({watch, slash == std::string::npos ? path : path.substr(slash + 1)});
  }
  return std::make_unique<InotifyWatcher>(fd, std::move(files));
}

}  // namespace

std::unique_ptr<FileWatcher> watchFiles(const std::vector<std::string>& dosPaths,
                                        WatchMethod method, int pollingMs) {
  std::vector<std::string> paths;
  for (const std::string& dosPath : dosPaths) paths.push_back(hostPath(dosPath.c_str()));
  if (method == WatchMethod::Best)
    if (std::unique_ptr<FileWatcher> notified = inotifyWatcher(paths)) return notified;
  return std::make_unique<PollingWatcher<std::string, Look>>(std::move(paths), lookAt, pollingMs);
}

}  // namespace sysio

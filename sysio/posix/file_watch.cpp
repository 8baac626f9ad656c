#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "sysio/file_watch.h"
#include "sysio/path_map.h"
#include "sysio/polling_watcher.h"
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
  if (hostCall(Call::Stat, [&] { return ::stat(path.c_str(), &st); }) != 0)
    return isNotFoundError(errno);
  look = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  return true;
}

// The directory is watched, not the file: the host BBS may replace the file
// by a rename, and a watch on the old inode would never hear of the new one.
class InotifyWatcher : public FileWatcher {
 public:
  InotifyWatcher(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~InotifyWatcher() override { hostRelease([&] { return ::close(fd_); }); }
  InotifyWatcher(const InotifyWatcher&) = delete;
  InotifyWatcher& operator=(const InotifyWatcher&) = delete;

  WatchWait waitForChange(int timeoutMs) override {
    const WatchClock::time_point start = WatchClock::now();
    for (;;) {
      pollfd ready{fd_, POLLIN, 0};
      // The time left is worked out again for a poll made again after EINTR.
      const int n = hostCall(Call::Read, [&] {
        return ::poll(&ready, 1, remainingWaitMs(timeoutMs, start));
      });
      if (n < 0 || (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return WatchWait::Failed;
      if (n == 0) return WatchWait::TimedOut;
      switch (drainEvents()) {
        case Drained::Named:
          return WatchWait::Changed;
        case Drained::Gone:
          return WatchWait::Failed;
        case Drained::Other:
          break;  // another file of the directory: wait on
      }
    }
  }
  bool notified() const override { return true; }

 private:
  enum class Drained { Other, Named, Gone };

  // Reads every event queued now, so that a burst is one change.
  Drained drainEvents() {
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    Drained result = Drained::Other;
    for (;;) {
      const ssize_t got = hostTransfer(Call::Read, sizeof buffer,
                                       [&](std::size_t n) { return ::read(fd_, buffer, n); });
      if (got <= 0) return result;  // EAGAIN: drained
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) return Drained::Gone;
        if (event->len > 0 && name_ == event->name) result = Drained::Named;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

  int fd_;
  std::string name_;
};

constexpr std::uint32_t watchedEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE |
                                        IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF;

std::unique_ptr<FileWatcher> inotifyWatcher(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const int fd = hostCall(Call::Open, [] { return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); });
  if (fd < 0) return nullptr;
  if (hostCall(Call::Open, [&] {
        return ::inotify_add_watch(fd, directory.c_str(), watchedEvents);
      }) < 0) {
    hostRelease([&] { return ::close(fd); });
    return nullptr;
  }
  return std::make_unique<InotifyWatcher>(fd, name);
}

}  // namespace

std::unique_ptr<FileWatcher> watchFile(const char* dosPath, WatchMethod method) {
  const std::string path = hostPath(dosPath);
  if (method == WatchMethod::Best)
    if (std::unique_ptr<FileWatcher> notified = inotifyWatcher(path)) return notified;
  return std::make_unique<PollingWatcher<std::string, Look>>(path, lookAt);
}

}  // namespace sysio

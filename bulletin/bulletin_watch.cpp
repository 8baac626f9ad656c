#include "bulletin/bulletin_watch.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bulletin/bulletin_writer.h"
#include "bulletin/configuration.h"
#include "bulletin/walk_schedule.h"
#include "datafiles/catalogue.h"
#include "datafiles/fatal_error.h"
#include "sysio/console.h"
#include "sysio/drive_map.h"
#include "sysio/path_map.h"
#include "sysio/process_guard.h"
#include "sysio/retry_policy.h"

namespace bulletin {
namespace {

using Clock = std::chrono::steady_clock;

// Set by the fatal-error handler of the watch: the walk under way has lost
// a file, and its text is not to be put in place.
bool walkFailed = false;

// A plain run's message, then a line end of its own, since the watch goes
// on writing after it; and the walk marked as failed instead of the process
// ended.
void reportAndGoOn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string message = datafiles::fatalMessage(format, args) + "\n";
  va_end(args);
  sysio::writeStandardOutput(message.c_str());
  std::fflush(stdout);
  walkFailed = true;
}

// The watched files in WatchedFile's order: TARVELIN.CFG, and WHOSON.DAT and
// USERS.DAT where the configuration names them.
std::vector<std::string> watchedPaths(bool configured) {
  std::vector<std::string> paths = {"TARVELIN.CFG"};
  if (!configured) return paths;
  char path[datafiles::pathBufferSize];
  for (const datafiles::FileKind kind : {datafiles::FileKind::whoson, datafiles::FileKind::users}) {
    walkFailed = false;
    datafiles::cataloguePath(path, kind);
    if (walkFailed) return paths;  // too long: reported, and the walk refuses it too
    paths.emplace_back(path);
  }
  return paths;
}

// One plain run's walk and write, with the data files opened for it and
// closed after it, so that a file a node renamed over the old one is read
// anew. False when it failed (reported).
bool walkOnce() {
  const sysio::DirectoryMemo directories;
  walkFailed = false;
  datafiles::openRunFiles();
  std::string text;
  if (!walkFailed) text = walkBulletin(parseNameMode(bulletinConfig.nameMode()));
  datafiles::closeDataFiles();
  if (walkFailed) return false;
  return putConfiguredBulletin(text);
}

class Watch {
 public:
  explicit Watch(sysio::WatchMethod method) : method_(method) {}

  [[noreturn]] void run() {
    configure();
    for (;;) {
      const std::optional<WatchTime> due = schedule_.due();
      const int waitMs = due ? millisecondsUntil(*due, Clock::now()) : -1;
      if (waitMs == 0) {
        walk();
        continue;
      }
      switch (watcher_->waitForChange(waitMs)) {
        case sysio::WatchWait::Changed:
          schedule_.noteChange(watcher_->changedFiles(), Clock::now());
          break;
        case sysio::WatchWait::TimedOut:
          break;
        case sysio::WatchWait::Failed:
          watchAgain();
          break;
      }
    }
  }

 private:
  // Reads TARVELIN.CFG, watches what it names and walks; a configuration
  // that cannot be used is reported and only TARVELIN.CFG is watched. The
  // watcher of the files as they were named stays until the new one is
  // made, so that an edit made meanwhile is not lost: it is read next.
  void configure() {
    if (watcher_ == nullptr) {
      paths_ = watchedPaths(false);
      watcher_ = sysio::watchFiles(paths_, method_, watchPollingMs);
    }
    configured_ = readSettings();
    if (!configured_) sysio::consoleNotice("tarvelin: waiting for TARVELIN.CFG to change\r\n");
    if (std::vector<std::string> paths = watchedPaths(configured_); paths != paths_) {
      std::unique_ptr<sysio::FileWatcher> next = sysio::watchFiles(paths, method_, watchPollingMs);
      if (watcher_->waitForChange(0) == sysio::WatchWait::Changed)
        schedule_.noteChange(ConfigFile, Clock::now());
      watcher_ = std::move(next);
      paths_ = std::move(paths);
    }
    if (configured_ && paths_.size() == 3) walkOnce();
  }

  void walk() {
    const bool reconfigure = (schedule_.pending() & ConfigFile) != 0;
    schedule_.walkBegins();
    if (reconfigure) {
      configure();
    } else if (configured_ && paths_.size() == 3) {
      walkOnce();
    }
    if (method_ == sysio::WatchMethod::Best && !watcher_->notified()) notifyWherePossible();
  }

  // Polling stands in while a watched directory is missing; once it is back
  // the host's notification takes over. What changed between the two
  // watchers' looks is walked for at once.
  void notifyWherePossible() {
    std::unique_ptr<sysio::FileWatcher> notified =
        sysio::watchFiles(paths_, method_, watchPollingMs);
    if (!notified->notified()) return;
    watcher_ = std::move(notified);
    schedule_.noteChange(WhosonFile, Clock::now());
  }

  // The directory of a watched file went (removed, renamed): watched anew,
  // where it is now, and walked at once, since a change may have been missed.
  void watchAgain() {
    sysio::consoleNotice(
        "tarvelin: the watched files can no longer be watched; "
        "watching them anew in a second\r\n");
    sysio::sleepMilliseconds(watchPollingMs);  // not to spin on a host that refuses
    watcher_ = sysio::watchFiles(paths_, method_, watchPollingMs);
    schedule_.noteChange(ConfigFile, Clock::now());
  }

  sysio::WatchMethod method_;
  std::unique_ptr<sysio::FileWatcher> watcher_;
  std::vector<std::string> paths_;
  bool configured_ = false;
  WalkSchedule schedule_;
};

}  // namespace

int watchBulletin(sysio::WatchMethod method) {
  // The environment does not change while the watch runs: a malformed map
  // would fail every walk.
  if (!sysio::driveMapFromEnvironment().ok()) return readSettings() ? 0 : 1;  // reports it
  sysio::setStopStatus(0);
  datafiles::fatalError = reportAndGoOn;
  datafiles::prepareDataFiles();
  Watch(method).run();
}

}  // namespace bulletin

#pragma once
// Waiting for WHOSON.DAT or USERS.DAT to change, for the views that follow
// them (the live view, --follow): their changes are gathered into one walk as
// tarvelin --watch gathers them (bulletin/walk_schedule.h).

#include <memory>

#include "bulletin/walk_schedule.h"
#include "sysio/file_watch.h"

namespace cli {

class ChangeWait {
 public:
  // watcher watches WHOSON.DAT as its first file and USERS.DAT as its second.
  explicit ChangeWait(std::unique_ptr<sysio::FileWatcher> watcher);
  // Waits up to timeoutMs (-1: without end) for a walk to be due: Changed
  // when one is (what changes from then on is for the next), TimedOut, or
  // Failed when the watcher can no longer tell.
  sysio::WatchWait next(int timeoutMs = -1);

 private:
  std::unique_ptr<sysio::FileWatcher> watcher_;
  bulletin::WalkSchedule schedule_;
};

// The watcher ChangeWait takes, of the two files at these paths.
std::unique_ptr<sysio::FileWatcher> watchWhosonAndUsers(const char* whosonPath,
                                                        const char* usersPath);

}  // namespace cli

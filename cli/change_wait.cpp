#include "cli/change_wait.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace cli {
namespace {

using Clock = std::chrono::steady_clock;

// The watcher's bits as the schedule counts its files.
std::uint32_t scheduled(std::uint32_t changed) {
  return ((changed & 1u) != 0 ? bulletin::WhosonFile : 0u) |
         ((changed & 2u) != 0 ? bulletin::UsersFile : 0u);
}

}  // namespace

ChangeWait::ChangeWait(std::unique_ptr<sysio::FileWatcher> watcher)
    : watcher_(std::move(watcher)) {}

sysio::WatchWait ChangeWait::next(int timeoutMs) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  for (;;) {
    int waitMs = timeoutMs < 0 ? -1 : bulletin::millisecondsUntil(end, Clock::now());
    const auto due = schedule_.due();
    const int dueMs = due ? bulletin::millisecondsUntil(*due, Clock::now()) : -1;
    if (dueMs == 0) {
      schedule_.walkBegins();
      return sysio::WatchWait::Changed;
    }
    // Changes noted and not yet due stay gathered for the next call.
    if (waitMs == 0) return sysio::WatchWait::TimedOut;
    if (dueMs > 0) waitMs = waitMs < 0 ? dueMs : std::min(waitMs, dueMs);
    switch (watcher_->waitForChange(waitMs)) {
      case sysio::WatchWait::Changed:
        schedule_.noteChange(scheduled(watcher_->changedFiles()), Clock::now());
        break;
      case sysio::WatchWait::TimedOut:
        break;
      case sysio::WatchWait::Failed:
        return sysio::WatchWait::Failed;
    }
  }
}

std::unique_ptr<sysio::FileWatcher> watchWhosonAndUsers(const char* whosonPath,
                                                        const char* usersPath) {
  return sysio::watchFiles({whosonPath, usersPath});
}

}  // namespace cli

#include "cli/change_wait.h"

#include <chrono>

namespace cli {

sysio::WatchWait waitForGatheredChange(sysio::FileWatcher& watcher, int timeoutMs) {
  if (const sysio::WatchWait first = watcher.waitForChange(timeoutMs); first != sysio::WatchWait::Changed)
    return first;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(gatheringMs);
  // Bounded from the first change, so that a node writing all the time
  // still sees its changes shown.
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return sysio::WatchWait::Changed;
    const sysio::WatchWait more = watcher.waitForChange(static_cast<int>(left));
    if (more == sysio::WatchWait::Failed) return more;
    if (more == sysio::WatchWait::TimedOut) return sysio::WatchWait::Changed;
  }
}

}  // namespace cli

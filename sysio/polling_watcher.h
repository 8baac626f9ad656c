#pragma once
// The polling half of file_watch.h, the same on every host: a look at the
// file at a fixed pace, compared with the one before. Each host brings its
// Look (what it can see of the file without opening it) and the call that
// takes one. For sysio's host files only. Threads: as FileWatcher.

#include <chrono>
#include <utility>

#include "sysio/file_watch.h"
#include "sysio/retry_policy.h"

namespace sysio {

using WatchClock = std::chrono::steady_clock;

// Milliseconds left of a wait of timeoutMs begun at start: -1 without end.
inline int remainingWaitMs(int timeoutMs, WatchClock::time_point start) {
  if (timeoutMs < 0) return -1;
  const auto spent =
      std::chrono::duration_cast<std::chrono::milliseconds>(WatchClock::now() - start).count();
  return spent >= timeoutMs ? 0 : timeoutMs - static_cast<int>(spent);
}

// lookAt(path, look) fills look (a missing file is a look too) and answers
// false when the host refused for another reason than a missing file.
template <typename Path, typename Look>
class PollingWatcher : public FileWatcher {
 public:
  using LookAt = bool (*)(const Path&, Look&);
  PollingWatcher(Path path, LookAt lookAt) : path_(std::move(path)), lookAt_(lookAt) {
    healthy_ = lookAt_(path_, last_);
  }
  WatchWait waitForChange(int timeoutMs) override {
    const WatchClock::time_point start = WatchClock::now();
    for (;;) {
      Look now;
      if (!healthy_ || !lookAt_(path_, now)) return WatchWait::Failed;
      if (!(now == last_)) {
        last_ = now;
        return WatchWait::Changed;
      }
      const int left = remainingWaitMs(timeoutMs, start);
      if (left == 0) return WatchWait::TimedOut;
      sleepMilliseconds(left < 0 || left > pollingIntervalMs ? pollingIntervalMs : left);
    }
  }
  bool notified() const override { return false; }

 private:
  Path path_;
  LookAt lookAt_;
  Look last_;
  bool healthy_ = true;
};

}  // namespace sysio

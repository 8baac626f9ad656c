#pragma once
// The polling half of file_watch.h, the same on every host: a look at the
// files at a fixed pace, compared with the one before. Each host brings its
// Look (what it can see of the file without opening it) and the call that
// takes one. For sysio's host files only. Threads: as FileWatcher.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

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
  PollingWatcher(std::vector<Path> paths, LookAt lookAt, int intervalMs)
      : paths_(std::move(paths)), lookAt_(lookAt), intervalMs_(intervalMs), last_(paths_.size()) {
    for (std::size_t i = 0; i < paths_.size(); ++i)
      healthy_ = lookAt_(paths_[i], last_[i]) && healthy_;
  }
  WatchWait waitForChange(int timeoutMs) override {
    const WatchClock::time_point start = WatchClock::now();
    for (;;) {
      changed_ = 0;
      for (std::size_t i = 0; healthy_ && i < paths_.size(); ++i) {
        Look now;
        healthy_ = lookAt_(paths_[i], now);
        if (!(now == last_[i])) {
          last_[i] = now;
          changed_ |= std::uint32_t{1} << i;
        }
      }
      if (!healthy_) return WatchWait::Failed;
      if (changed_ != 0) return WatchWait::Changed;
      const int left = remainingWaitMs(timeoutMs, start);
      if (left == 0) return WatchWait::TimedOut;
      sleepMilliseconds(left < 0 || left > intervalMs_ ? intervalMs_ : left);
    }
  }
  std::uint32_t changedFiles() const override { return changed_; }
  bool notified() const override { return false; }

 private:
  std::vector<Path> paths_;
  LookAt lookAt_;
  int intervalMs_;
  std::vector<Look> last_;
  std::uint32_t changed_ = 0;
  bool healthy_ = true;
};

}  // namespace sysio

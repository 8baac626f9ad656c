/*
 * Works out how long each attempt of a wait must pause. RetryWait::next asks pauseBeforeAttempt
 * about the coming attempt, sleeps, then adds the pause to the sum that dueForNotice compares.
 * Both read the policy from sysioState at each call, not once per wait.
 */
#include "sysio/retry_policy.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "sysio/sysio_state.h"

namespace sysio {
const RetryPolicy& retryPolicy() { return sysioState.retryPolicy; }
void setRetryPolicy(const RetryPolicy& p) { sysioState.retryPolicy = p; }

int attemptCount(const RetryPolicy& p) {
  return 1 + static_cast<int>(p.backOffMs.size()) + std::max(p.attempts, 0);
}

int pauseBeforeAttempt(const RetryPolicy& p, int k) {
  if (k < 1 || k > attemptCount(p)) return -1;
  if (k == 1) return 0;
  // Attempt 2 takes the first back-off entry: with {1, 4, 16}, attempt 4 has step 2 and pauses 16
  // ms, while attempt 5 falls through to delayMs.
  const auto step = static_cast<std::size_t>(k - 2);
  if (step < p.backOffMs.size()) return std::clamp(p.backOffMs[step], 0, std::max(p.delayMs, 0));
  return std::max(p.delayMs, 0);
}

bool RetryWait::next() {
  const int pause = pauseBeforeAttempt(sysioState.retryPolicy, made_ + 1);
  if (pause < 0) return false;
  sleepMilliseconds(pause);
  pausedMs_ += pause;
  ++made_;
  return true;
}

bool RetryWait::dueForNotice() {
  if (noticed_ || pausedMs_ < sysioState.retryPolicy.noticeAfterMs) return false;
  noticed_ = true;
  return true;
}

void sleepMilliseconds(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace sysio

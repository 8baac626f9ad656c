#include "sysio/retry_policy.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace sysio {
namespace {
RetryPolicy policy;
}

const RetryPolicy& retryPolicy() { return policy; }
void setRetryPolicy(const RetryPolicy& p) { policy = p; }

int attemptCount(const RetryPolicy& p) {
  return 1 + static_cast<int>(p.backOffMs.size()) + std::max(p.attempts, 0);
}

int pauseBeforeAttempt(const RetryPolicy& p, int k) {
  if (k < 1 || k > attemptCount(p)) return -1;
  if (k == 1) return 0;
  const auto step = static_cast<std::size_t>(k - 2);
  if (step < p.backOffMs.size()) return std::clamp(p.backOffMs[step], 0, std::max(p.delayMs, 0));
  return std::max(p.delayMs, 0);
}

bool RetryWait::next() {
  const int pause = pauseBeforeAttempt(policy, made_ + 1);
  if (pause < 0) return false;
  sleepMilliseconds(pause);
  pausedMs_ += pause;
  ++made_;
  return true;
}

bool RetryWait::dueForNotice() {
  if (noticed_ || pausedMs_ < policy.noticeAfterMs) return false;
  noticed_ = true;
  return true;
}

void sleepMilliseconds(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace sysio

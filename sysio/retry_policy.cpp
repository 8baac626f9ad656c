#include "sysio/retry_policy.h"

#include <chrono>
#include <thread>

namespace sysio {
namespace {
RetryPolicy policy;
}

const RetryPolicy& retryPolicy() { return policy; }
void setRetryPolicy(const RetryPolicy& p) { policy = p; }

void sleepMilliseconds(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void pauseBetweenAttempts() { sleepMilliseconds(policy.delayMs); }

}  // namespace sysio

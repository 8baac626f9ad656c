#pragma once
// The one policy for every wait of the system: an open that is refused, a lock
// that another node holds. Production never changes it (60 attempts, 1000 ms
// apart: about a minute); tests shorten it so lock waits cost milliseconds.

namespace sysio {

struct RetryPolicy {
  int attempts = 60;
  int delayMs = 1000;
};

const RetryPolicy& retryPolicy();
void setRetryPolicy(const RetryPolicy& policy);

// Sleeps the policy's delay (the pause after a refused attempt).
void pauseBetweenAttempts();
void sleepMilliseconds(int ms);

}  // namespace sysio

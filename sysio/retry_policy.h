#pragma once
// The one policy for every wait of the system: an open that is refused, a lock
// that another node holds. Production never changes it; tests shorten it so
// lock waits cost milliseconds. Threads: the policy is process-wide and read
// without a lock; set it only while no wait is running (a test's set-up).
//
// A wait makes its first attempt at once. Most refusals are another process
// holding a record for microseconds, so the next attempts come after a short
// back-off (1, 4 and 16 ms); only then do the attempts fall to one a second,
// 60 of them, as the host BBS's nodes wait. That is 64 attempts over 60.021 s:
// the bound of about a minute grows by 21 ms, while a brief collision costs
// a millisecond instead of the whole second.

#include <vector>

namespace sysio {

struct RetryPolicy {
  int attempts = 60;  // attempts after the back-off, delayMs apart
  int delayMs = 1000;
  // The pauses before the attempts that follow the first, before the delayMs
  // steps. A pause longer than delayMs is cut to it: a back-off exists to
  // retry sooner, so a shortened policy ({5, 2}) keeps its pace.
  std::vector<int> backOffMs = {1, 4, 16};
  // A wait that has paused this long is told to the operator: a lock held
  // for more than a moment is another program at work, or one that hangs.
  int noticeAfterMs = 1000;
};

const RetryPolicy& retryPolicy();
void setRetryPolicy(const RetryPolicy& policy);

// Attempts the policy allows in one wait: the first, one after each back-off
// pause, and `attempts` more.
int attemptCount(const RetryPolicy& policy);

// Milliseconds to pause before attempt k (1-based) of a wait: 0 before the
// first, -1 when the policy allows no attempt k.
int pauseBeforeAttempt(const RetryPolicy& policy, int k);

// One wait under the current policy, defined once for every wait loop:
//
//   for (sysio::RetryWait wait; wait.next();) { if (tryIt()) return true; }
//
// next() pauses as the policy says before each attempt after the first, and
// answers false, without pausing, once the policy's attempts are used up.
class RetryWait {
 public:
  bool next();
  // The attempts made so far (the one next() just allowed included).
  int attempt() const { return made_; }
  // True once in the wait: at the first call after its pauses have reached
  // the policy's noticeAfterMs.
  bool dueForNotice();

 private:
  int made_ = 0;
  int pausedMs_ = 0;
  bool noticed_ = false;
};

void sleepMilliseconds(int ms);

}  // namespace sysio

#include "sysio/retry_policy.h"

#include <gtest/gtest.h>

namespace sysio {
namespace {

// The pause before each attempt of one wait, for the policy production uses
// and for the shortened ones tests use.
TEST(RetryPolicy, PausesBeforeEachAttempt) {
  struct Case {
    const char* label;
    RetryPolicy policy;
    int attempts;
    std::vector<int> pauses;  // before attempt 1, 2, ...
  };
  const Case cases[] = {
      // A refused attempt is tried again after a millisecond, not after the
      // second the later steps wait.
      {"production", RetryPolicy{}, 64, {0, 1, 4, 16, 1000, 1000}},
      // A back-off step longer than the delay is cut to it.
      {"shortened", {5, 2}, 9, {0, 1, 2, 2, 2, 2, 2, 2, 2}},
      {"without back-off", {5, 20, {}}, 6, {0, 20, 20, 20, 20, 20}},
      {"no delay", {3, 0}, 7, {0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(attemptCount(c.policy), c.attempts);
    for (std::size_t k = 0; k < c.pauses.size(); ++k)
      EXPECT_EQ(pauseBeforeAttempt(c.policy, static_cast<int>(k) + 1), c.pauses[k])
          << "attempt " << k + 1;
    EXPECT_EQ(pauseBeforeAttempt(c.policy, c.attempts), c.policy.delayMs);
    EXPECT_EQ(pauseBeforeAttempt(c.policy, c.attempts + 1), -1);
  }
}

TEST(RetryPolicy, WaitAllowsExactlyThePolicysAttempts) {
  const RetryPolicy saved = retryPolicy();
  setRetryPolicy({2, 0, {0, 0}});
  RetryWait wait;
  int allowed = 0;
  while (wait.next()) ++allowed;
  EXPECT_EQ(allowed, 5);
  EXPECT_EQ(wait.attempt(), 5);
  EXPECT_FALSE(wait.next());
  setRetryPolicy(saved);
}

// A wait is told of once, at its first attempt after pauses that add up to
// the bound (production: 1 + 4 + 16 + 1000 ms, which the end-to-end tests
// meet); policies of milliseconds stand in for it here.
TEST(RetryPolicy, AWaitIsDueForNoticeOnceItsPausesReachTheBound) {
  struct Case {
    const char* label;
    RetryPolicy policy;
    int noticedAt;  // the attempt after which dueForNotice first answers true; 0: never
  };
  const Case cases[] = {
      {"bound met by the back-off and two steps", {5, 2, {1}, 5}, 4},  // 0 1 2 2: 5 ms
      {"bound between steps", {5, 2, {1}, 6}, 5},                      // 0 1 2 2 2: 7 ms
      {"bound beyond the whole wait", {5, 2, {1}, 12}, 0},             // 11 ms in all
      {"no bound", {3, 0, {}, 0}, 1},
  };
  const RetryPolicy saved = retryPolicy();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    setRetryPolicy(c.policy);
    RetryWait wait;
    int noticedAt = 0, notices = 0;
    while (wait.next()) {
      if (wait.dueForNotice()) {
        ++notices;
        if (noticedAt == 0) noticedAt = wait.attempt();
      }
    }
    EXPECT_EQ(noticedAt, c.noticedAt);
    EXPECT_EQ(notices, c.noticedAt == 0 ? 0 : 1);
  }
  setRetryPolicy(saved);
}

}  // namespace
}  // namespace sysio

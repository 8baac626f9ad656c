#pragma once
// A FaultHook for tests: counts every call that passes the platform seam, by
// kind, and makes a chosen call fail with a chosen error, once or from then
// on, or makes a chosen read or write transfer fewer bytes than asked.

#include <array>
#include <cstddef>
#include <vector>

#include "sysio/fault.h"

namespace testsupport {

using sysio::Call;

enum class Persistence {
  Once,      // only the k-th call of the kind
  FromThen,  // the k-th call and every later call of the kind
};

struct FaultPlan {
  Call kind = Call::Open;
  long at = 0;    // 1-based number of the call of that kind; 0: never
  int error = 0;  // errno-style code; 0 with a shortLimit: a short transfer
  Persistence persistence = Persistence::Once;
  // Read/Write: bytes the host may move when error is 0. At least 1: a
  // transfer of 0 bytes reads as the end of the file, which no host reports
  // for a file that goes on.
  std::size_t shortLimit = 1;
};

// Every call of the kind fails with error, from the first on.
inline FaultPlan everyCall(Call kind, int error) {
  FaultPlan plan;
  plan.kind = kind;
  plan.at = 1;
  plan.error = error;
  plan.persistence = Persistence::FromThen;
  return plan;
}

const char* callName(Call kind);

class FaultInjector : public sysio::FaultHook {
 public:
  // Counts only; injects nothing until a plan is armed.
  FaultInjector() = default;
  explicit FaultInjector(const FaultPlan& plan) { arm(plan); }
  explicit FaultInjector(std::vector<FaultPlan> plans) : plans_(std::move(plans)) {}

  // Installs itself as the process's hook; removes itself when destroyed.
  void install();
  ~FaultInjector() override;

  // Replaces every plan with this one.
  void arm(const FaultPlan& plan) { plans_ = {plan}; }
  // One more plan beside those armed (a short write and then a failed one).
  void add(const FaultPlan& plan) { plans_.push_back(plan); }
  void disarm() { plans_.clear(); }
  // Counters back to zero (the plans stay).
  void resetCounts();

  long calls(Call kind) const { return calls_[index(kind)]; }
  // Bytes the reads or writes asked the host for, before any plan shortened them.
  long bytesAsked(Call kind) const { return bytes_[index(kind)]; }
  long totalCalls() const;
  // Calls a plan applied to: made to fail, or limited to a short transfer
  // (counted even when the call asked for no more than the limit).
  long injected() const { return injected_; }

  int before(Call call, std::size_t* limit) override;

 private:
  static std::size_t index(Call kind) { return static_cast<std::size_t>(kind); }

  std::vector<FaultPlan> plans_;
  std::array<long, sysio::callKinds> calls_{};
  std::array<long, sysio::callKinds> bytes_{};
  long injected_ = 0;
  bool installed_ = false;
};

// Installs any hook for one scope.
struct HookScope {
  explicit HookScope(sysio::FaultHook* hook) { sysio::setFaultHook(hook); }
  ~HookScope() { sysio::setFaultHook(nullptr); }
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;
};

}  // namespace testsupport

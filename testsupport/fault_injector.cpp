#include "testsupport/fault_injector.h"

namespace testsupport {

const char* callName(Call kind) {
  switch (kind) {
    case Call::Open:
      return "open";
    case Call::Lock:
      return "lock";
    case Call::Read:
      return "read";
    case Call::Write:
      return "write";
    case Call::Sync:
      return "sync";
    case Call::Stat:
      return "stat";
    case Call::Seek:
      return "seek";
    case Call::Rename:
      return "rename";
    case Call::Remove:
      return "remove";
    case Call::Close:
      return "close";
    case Call::Time:
      return "time";
  }
  return "?";
}

void FaultInjector::install() {
  sysio::setFaultHook(this);
  installed_ = true;
}

FaultInjector::~FaultInjector() {
  // An injector put in place by HookScope leaves installed_ false, and the scope clears the hook
  // instead.
  if (installed_) sysio::setFaultHook(nullptr);
}

void FaultInjector::resetCounts() {
  calls_.fill(0);
  bytes_.fill(0);
  injected_ = 0;
}

long FaultInjector::totalCalls() const {
  long total = 0;
  for (const long c : calls_) total += c;
  return total;
}

int FaultInjector::before(Call call, std::size_t* limit) {
  const long number = ++calls_[index(call)];
  if (limit != nullptr) bytes_[index(call)] += static_cast<long>(*limit);
  // Plans are tried in the order armed; the first matching error ends the search.
  for (const FaultPlan& plan : plans_) {
    if (plan.at == 0 || call != plan.kind) continue;
    const bool hit = plan.persistence == Persistence::Once ? number == plan.at : number >= plan.at;
    if (!hit) continue;
    if (plan.error != 0) {
      ++injected_;
      return plan.error;
    }
    // The call was reached even when it asks for no more than the limit.
    if (limit != nullptr && *limit > plan.shortLimit) *limit = plan.shortLimit;
    ++injected_;
  }
  return 0;
}

}  // namespace testsupport

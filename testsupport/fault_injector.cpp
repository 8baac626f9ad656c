#include "testsupport/fault_injector.h"

namespace testsupport {

const char* callName(Call kind) {
  switch (kind) {
    case Call::Open: return "open";
    case Call::Lock: return "lock";
    case Call::Read: return "read";
    case Call::Write: return "write";
    case Call::Seek: return "seek";
    case Call::Close: return "close";
    case Call::TimeQuery: return "time query";
  }
  return "?";
}

void FaultInjector::install() {
  sysio::setFaultHook(this);
  installed_ = true;
}

FaultInjector::~FaultInjector() {
  if (installed_) sysio::setFaultHook(nullptr);
}

void FaultInjector::resetCounts() {
  calls_.fill(0);
  injected_ = 0;
}

long FaultInjector::totalCalls() const {
  long total = 0;
  for (const long c : calls_) total += c;
  return total;
}

int FaultInjector::before(Call call, std::size_t* limit) {
  const long number = ++calls_[index(call)];
  if (plan_.at == 0 || call != plan_.kind) return 0;
  const bool hit = plan_.persistence == Persistence::Once ? number == plan_.at : number >= plan_.at;
  if (!hit) return 0;
  if (plan_.error != 0) {
    ++injected_;
    return plan_.error;
  }
  // A short transfer only means something where the call moves bytes.
  if (limit != nullptr && *limit > plan_.shortLimit) {
    *limit = plan_.shortLimit;
    ++injected_;
  }
  return 0;
}

}  // namespace testsupport

#pragma once
// Counts the host calls of each kind through the fault seam, and can make every
// call of one kind fail with a chosen error: enough to check what a transfer
// costs and that a refused open or write is handled.

#include <array>

#include "sysio/fault.h"

namespace testsupport {

struct CallCounter : sysio::FaultHook {
  std::array<int, sysio::callKinds> calls{};
  int failKind = -1;
  int failWith = 0;

  int before(sysio::Call call, std::size_t*) override {
    ++calls[static_cast<int>(call)];
    return static_cast<int>(call) == failKind ? failWith : 0;
  }
  int count(sysio::Call call) const { return calls[static_cast<int>(call)]; }
  void failEvery(sysio::Call call, int error) {
    failKind = static_cast<int>(call);
    failWith = error;
  }
};

// Installs a hook for one scope.
struct HookScope {
  explicit HookScope(sysio::FaultHook* hook) { sysio::setFaultHook(hook); }
  ~HookScope() { sysio::setFaultHook(nullptr); }
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;
};

}  // namespace testsupport

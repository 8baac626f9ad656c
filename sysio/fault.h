#pragma once
// The seam through which every host call that can fail passes: open, lock,
// read, write, seek, close and time query. Production leaves it empty and pays
// one predictable branch per call; tests install a hook that makes a chosen
// call fail with a chosen error, or makes a transfer short.

#include <cstddef>

namespace sysio {

enum class Call { Open, Lock, Read, Write, Seek, Close, TimeQuery };
inline constexpr int callKinds = 7;

class FaultHook {
 public:
  virtual ~FaultHook() = default;
  // Called before the host call. Return 0 to let it run, or an errno-style
  // code to make it fail with that code. For Read and Write, lowering *limit
  // makes the host transfer at most that many bytes.
  virtual int before(Call call, std::size_t* limit) = 0;
};

// Tests only. nullptr removes the hook.
void setFaultHook(FaultHook* hook);

namespace detail {
extern FaultHook* faultHook;
}

// Used by the host implementation at each fault point.
inline int injectedFault(Call call, std::size_t* limit = nullptr) {
  return detail::faultHook == nullptr ? 0 : detail::faultHook->before(call, limit);
}

}  // namespace sysio

#include "sysio/fault.h"

namespace sysio {
namespace detail {
FaultHook* faultHook = nullptr;
}

void setFaultHook(FaultHook* hook) { detail::faultHook = hook; }

}  // namespace sysio

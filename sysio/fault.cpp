/*
 * Stores the hook in sysioState, where injectedFault looks it up.
 */
#include "sysio/fault.h"

namespace sysio {
void setFaultHook(FaultHook* hook) { sysioState.faultHook = hook; }

}  // namespace sysio

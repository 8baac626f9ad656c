/*
 * Defines the shared state; streams close before their settings are replaced.
 */
#include "sysio/sysio_state.h"

#include "sysio/stream.h"

namespace sysio {

SysioState sysioState;

void resetSysioState() {
  closeAllStreams();
  sysioState = SysioState{};
}

}  // namespace sysio

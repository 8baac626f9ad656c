#pragma once
// What the platform layer keeps between calls, in one place: the wait policy,
// the fault hook, the drive map and the reason of the last refused lock. The
// functions that read and set them (retryPolicy, setFaultHook, setDriveMap,
// lastLockError, ...) stay the way to use them; tests put everything back at
// once with resetSysioState.
//
// Three pieces of the host implementation stay where they are, each for its
// own reason: the registry of open streams lives on the heap and is never
// destroyed, so that the exit hook finds it however late it runs; the table
// of pending temporaries is a fixed array a signal handler walks; and the
// choice between open-file-description and classic locks is what the kernel
// answered once. A DirectoryMemo is an object its owner scopes.
//
// Threads: process-wide and unguarded; set while no other thread uses sysio.

#include "sysio/drive_map.h"
#include "sysio/retry_policy.h"

namespace sysio {

class FaultHook;

struct SysioState {
  RetryPolicy retryPolicy;
  FaultHook* faultHook = nullptr;
  DriveMap driveMap;
  int lockError = 0;  // errno-style; EAGAIN for another holder's lock
};

extern SysioState sysioState;

// For tests: closes every stream still open and puts sysioState back as it is
// at process start.
void resetSysioState();

}  // namespace sysio

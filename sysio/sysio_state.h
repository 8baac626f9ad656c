#pragma once
// What the platform layer keeps between calls, in one place: the wait policy,
// the fault hook and the drive map. The functions that read and set them
// (retryPolicy, setFaultHook, setDriveMap, ...) stay the way to use them;
// tests put everything back at once with resetSysioState. What belongs to
// one open file, its last transfer error and lock refusal, is its stream's.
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
};

extern SysioState sysioState;

// For tests: closes every stream still open and puts sysioState back as it is
// at process start.
void resetSysioState();

}  // namespace sysio

#pragma once
// The seam through which every host call of the platform layer passes (see
// posix/host_call.h and windows/host_call.h): each is of one kind, named for
// what it does. Production leaves the hook empty and pays one predictable
// branch per call; tests install a hook that makes a chosen call fail with a
// chosen error, or makes a transfer short.
//
// Both hosts' wrappers keep one contract. hostCall, hostTransfer and
// hostRelease return the reason: 0 when the call succeeded, else the
// errno-style reason (the one injected, or the host's own, translated on
// Windows), ready to go into an Error as it is. What the call yields (a
// descriptor or handle, a count, a listing's entry, the bytes moved) comes
// back through a reference, never in place of the reason, and no caller
// reads errno or GetLastError after a wrapper.
//
// Threads: the hook is set while no other thread makes host calls (a test's
// set-up), and a hook must itself be safe for the threads that call through
// it.

#include <cstddef>

#include "sysio/sysio_state.h"

namespace sysio {

enum class Call {
  Open,    // a file or a temporary opened, a change watch set up
  Lock,    // a byte-range lock taken, tested or released (the share marker's too)
  Read,    // bytes of a file, a change notice or the wait for one
  Write,   // bytes of a file, and a cut of its length
  Sync,    // written bytes flushed to disk
  Stat,    // a name looked up (its directory listed too), what an open file is,
           // or its owner and mode set
  Seek,    // a stream's position moved, or looked at by a transfer
  Rename,  // a file put in place of another
  Remove,  // a name removed
  Close,   // a descriptor or a directory listing released
  Time,    // a file's modification time read or set
};
inline constexpr int callKinds = 11;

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

// The hook's answer for one call: 0, or the error to fail it with. Host code
// asks through its host's wrapper; a call of the seam that
// makes no host call (a seek) asks here.
inline int injectedFault(Call call, std::size_t* limit = nullptr) {
  if (sysioState.faultHook == nullptr) [[likely]]
    return 0;
  return sysioState.faultHook->before(call, limit);
}

}  // namespace sysio

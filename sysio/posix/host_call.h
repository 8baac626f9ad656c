#pragma once
// The one way sysio/posix makes a host call: the fault hook is asked first,
// an error it injects comes back as the host's own would (the failure value,
// errno set), and a call the host interrupted (EINTR) is made again. A
// descriptor's release is the one exception to both: see hostRelease.
// Calls that only change a descriptor's own flags (F_GETFL, F_SETFL) or ask
// the process about itself (umask, geteuid, signal masks) cannot fail on an
// open descriptor and are made directly, as is the signal handler's unlink.
// Threads: as the hook (fault.h).

#include <cerrno>
#include <cstddef>
#include <type_traits>

#include "sysio/fault.h"

namespace sysio {

// The failure value of a host call returning R: nullptr for a handle, else -1.
template <typename R>
constexpr R hostFailure() {
  if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    return static_cast<R>(-1);
  }
}

// call() makes the host call. A call that returns a handle may return nullptr
// without an error (the end of a directory), so errno is cleared before it.
template <typename Host>
auto hostCall(Call kind, Host&& call) -> decltype(call()) {
  using R = decltype(call());
  if (const int e = injectedFault(kind)) {
    errno = e;
    return hostFailure<R>();
  }
  R result;
  do {
    if constexpr (std::is_pointer_v<R>) errno = 0;
    result = call();
  } while (result == hostFailure<R>() && errno == EINTR);
  return result;
}

// A transfer of at most size bytes: call(n) moves at most n, which the hook may
// lower to make the transfer short.
template <typename Host>
auto hostTransfer(Call kind, std::size_t size, Host&& call) -> decltype(call(size)) {
  std::size_t limit = size;
  if (const int e = injectedFault(kind, &limit)) {
    errno = e;
    return -1;
  }
  const std::size_t n = limit < size ? limit : size;
  decltype(call(size)) result;
  do {
    result = call(n);
  } while (result < 0 && errno == EINTR);
  return result;
}

// A release (close, closedir) always runs, so that a failure the hook injects
// leaks nothing, and is never made again: after EINTR the descriptor is gone
// already, and its number may belong to another open by then. A directory
// listing is released as the Stat it belongs to.
template <typename Host>
int hostRelease(Host&& call, Call kind = Call::Close) {
  const int injected = injectedFault(kind);
  const int result = call();
  if (injected == 0) return result;
  errno = injected;
  return -1;
}

}  // namespace sysio

#pragma once
// The one way sysio/posix makes a host call, under the contract both hosts'
// wrappers keep (fault.h): the fault hook is asked first, an error it
// injects comes back as the host's own would, and every wrapper returns the
// reason, 0 or errno-style, with what the call yields handed back through a
// reference. A call the host interrupted (EINTR) is made again. A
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

// call() makes the host call, returning what the host returns; result is
// set to it, or to the failure value when the hook fails the call. A call
// that returns a handle may return nullptr without an error (the end of a
// directory), so errno is cleared before it: the reason is then 0.
template <typename R, typename Host>
int hostCall(Call kind, R& result, Host&& call) {
  if (const int e = injectedFault(kind)) {
    result = hostFailure<R>();
    return e;
  }
  do {
    if constexpr (std::is_pointer_v<R>) errno = 0;
    result = call();
  } while (result == hostFailure<R>() && errno == EINTR);
  return result == hostFailure<R>() ? errno : 0;
}

// The same for a call whose result says only whether it failed.
template <typename Host>
int hostCall(Call kind, Host&& call) {
  decltype(call()) result;
  return hostCall(kind, result, call);
}

// A transfer of at most size bytes: call(n) moves at most n and returns the
// count, which the hook may lower to make the transfer short. moved is what
// went through: 0 when the call failed.
template <typename Host>
int hostTransfer(Call kind, std::size_t size, std::size_t& moved, Host&& call) {
  moved = 0;
  std::size_t limit = size;
  if (const int e = injectedFault(kind, &limit)) return e;
  const std::size_t n = limit < size ? limit : size;
  decltype(call(size)) got;
  do {
    got = call(n);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return errno;
  moved = static_cast<std::size_t>(got);
  return 0;
}

// A release (close, closedir) always runs, so that a failure the hook injects
// leaks nothing, and is never made again: after EINTR the descriptor is gone
// already, and its number may belong to another open by then. A directory
// listing is released as the Stat it belongs to. 0, or the injected reason,
// else the host's.
template <typename Host>
int hostRelease(Host&& call, Call kind = Call::Close) {
  const int injected = injectedFault(kind);
  const int result = call();
  if (injected != 0) return injected;
  return result == 0 ? 0 : errno;
}

}  // namespace sysio

#pragma once
// The one way sysio/windows makes a host call, under the contract both hosts'
// wrappers keep (fault.h): the fault hook is asked first, an error it
// injects comes back as the host's own would, without the call being made,
// and every wrapper returns the reason, 0 or errno-style (the host's error
// translated by host_reason.h), with what the call yields handed back
// through a reference (a handle the call sets, a count). Win32 calls are not
// interrupted by signals, so nothing here is ever made twice; a handle's
// release always runs (see hostRelease). Calls that ask the process about
// itself (GetSystemInfo, GetLastError) cannot fail and are made directly.
// Threads: as the hook (fault.h).

#include <windows.h>

#include <cstddef>
#include <limits>

#include "sysio/fault.h"
#include "sysio/windows/host_reason.h"

namespace sysio {

// call() makes the host call and returns true when it succeeded. 0, or the
// reason: the injected one, else the host's last error.
template <typename Host>
int hostCall(Call kind, Host&& call) {
  if (const int e = injectedFault(kind)) return e;
  if (call()) return 0;
  return reasonOf(GetLastError());
}

// A transfer of at most size bytes: call(n, got) moves at most n and sets got
// to the bytes it moved; the hook may lower n to make the transfer short, and
// one call never asks for more than a DWORD holds (the callers loop on short
// transfers). moved is what went through: 0 when the call failed.
template <typename Host>
int hostTransfer(Call kind, std::size_t size, std::size_t& moved, Host&& call) {
  moved = 0;
  std::size_t limit = size;
  if (const int e = injectedFault(kind, &limit)) return e;
  std::size_t n = limit < size ? limit : size;
  if (n > (std::numeric_limits<DWORD>::max)()) n = (std::numeric_limits<DWORD>::max)();
  DWORD got = 0;
  if (!call(static_cast<DWORD>(n), got)) return reasonOf(GetLastError());
  moved = got;
  return 0;
}

// A release (CloseHandle, FindClose) always runs, so that a failure the hook
// injects leaks nothing, and is never made again: the handle is gone after the
// first attempt whatever it returned. 0, or the injected reason, else the
// host's.
template <typename Host>
int hostRelease(Host&& call, Call kind = Call::Close) {
  const int injected = injectedFault(kind);
  const bool released = call();
  if (injected != 0) return injected;
  return released ? 0 : reasonOf(GetLastError());
}

}  // namespace sysio

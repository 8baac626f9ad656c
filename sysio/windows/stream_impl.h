#pragma once
// The Windows shape of a Stream, shared by the files of sysio/windows only:
// what every host's stream holds (stream_core.h) and the handle.

#include <windows.h>

#include <string>

#include "sysio/internal/stream_core.h"

namespace sysio {

struct Stream : StreamCore {
  void* handle = INVALID_HANDLE_VALUE;  // a HANDLE
};

// Wraps a handle that the caller opened into a registered stream.
Stream* adoptHandle(void* handle, const std::string& hostPath, bool readable, bool writable,
                    bool text);

}  // namespace sysio

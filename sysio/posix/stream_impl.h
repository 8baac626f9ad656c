#pragma once
// The POSIX shape of a Stream, shared by the files of sysio/posix only: what
// every host's stream holds (stream_core.h) and the descriptor.

#include <string>

#include "sysio/internal/stream_core.h"

namespace sysio {

struct Stream : StreamCore {
  int fd = -1;
};

// Wraps a descriptor that the caller opened into a registered stream.
Stream* adoptDescriptor(int fd, const std::string& hostPath, bool readable, bool writable,
                        bool text);

}  // namespace sysio

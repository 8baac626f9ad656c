#pragma once
// The share marker of share_marker.cpp, for the opens of stream.cpp.

#include "sysio/stream.h"

namespace sysio {

// The convention at an open, before anything in the file changes: 0 when the
// open may go on, or sharingViolation: an open for writing while another open
// denies writing, or a deny-write open while another denies reading. The
// caller then closes fd. A deny-write open's lock of the marker belongs to
// its open file and ends with its close.
int joinShareConvention(int fd, bool writable, Share share);

}  // namespace sysio

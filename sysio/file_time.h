#pragma once
// Last-modification time of an open file, at the host's full resolution.
// Threads: as the stream itself (stream.h).

#include <cstdint>

#include "sysio/error.h"

namespace sysio {

struct Stream;

struct FileTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
};

// Each is one time call of the seam. No error (reason 0), or GetTime or
// SetTime on the stream's path with the host's reason.
Error getFileTime(Stream* stream, FileTime& time);
Error setFileTime(Stream* stream, const FileTime& time);

}  // namespace sysio

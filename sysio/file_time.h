#pragma once
// Last-modification time of an open file, at the host's full resolution.
// Threads: as the stream itself (stream.h).

#include <cstdint>

namespace sysio {

struct Stream;

struct FileTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
};

// Each is one time call of the seam; false when the host refused.
bool getFileTime(Stream* stream, FileTime& time);
bool setFileTime(Stream* stream, const FileTime& time);

}  // namespace sysio

#pragma once
// DOS paths as the data layer builds them, and what the host tells of a file:
// whether it exists, how long it is.

#include <cstddef>
#include <cstdint>

#include "sysio/stream.h"

namespace datafiles {

using sysio::Stream;

inline constexpr std::size_t pathCapacity = 81;    // 80 characters and the NUL
inline constexpr std::size_t pathBufferSize = 82;  // what every path is built in

// Copies directory, adds one backslash unless it already ends in one (or is
// empty: then the name is rooted), then the name. A result longer than 80
// characters is refused: destination becomes empty and fatalError is called.
char* joinPath(char* destination, const char* directory, const char* name);

std::int16_t fileExists(const char* path);

// The stream's length in bytes; its position is unchanged. -1 when unknown.
std::int32_t fileLength(Stream* stream);

}  // namespace datafiles

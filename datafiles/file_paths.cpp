#include "datafiles/file_paths.h"

#include <cstring>

#include "datafiles/fatal_error.h"
#include "sysio/path_map.h"

namespace datafiles {

char* joinPath(char* destination, const char* directory, const char* name) {
  const std::size_t dirLength = std::strlen(directory);
  const bool needsSlash = dirLength == 0 || directory[dirLength - 1] != '\\';
  const std::size_t total = dirLength + (needsSlash ? 1 : 0) + std::strlen(name);
  if (total >= pathCapacity) {
    destination[0] = '\0';
    fatalError("Path too long (over 80 characters): %s%s%s", directory, needsSlash ? "\\" : "",
               name);
    return destination;
  }
  std::memcpy(destination, directory, dirLength);
  std::size_t at = dirLength;
  if (needsSlash) destination[at++] = '\\';
  std::strcpy(destination + at, name);
  return destination;
}

std::int16_t fileExists(const char* path) { return sysio::pathExists(path) ? 1 : 0; }

std::int32_t fileLength(Stream* stream) {
  // The host reports the length without moving the position.
  return static_cast<std::int32_t>(sysio::length(stream));
}

}  // namespace datafiles

#include "datafiles/message_path.h"

#include "sysio/path_map.h"

namespace datafiles {

namespace {

// The directories as the caller spelled them, the file's name as stored: a
// directory the host lacks is named as it was typed, and a file that would
// be created, by the name it would get.
std::string givenDirectories(const std::string& spelling, const std::string& stored) {
  const std::size_t inSpelling = spelling.find_last_of("\\/");
  const std::size_t inStored = stored.find_last_of("\\/");
  if (inSpelling == std::string::npos || inStored == std::string::npos) return stored;
  return spelling.substr(0, inSpelling + 1) + stored.substr(inStored + 1);
}

}  // namespace

std::string shownPath(const char* spelling, const char* stored) {
  if (messagePaths == MessagePaths::Stored) return stored;
  return sysio::hostPath(
      sysio::spellingForOpen(spelling, givenDirectories(spelling, stored).c_str()).c_str());
}

}  // namespace datafiles

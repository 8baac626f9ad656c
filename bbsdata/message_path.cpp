/*
 * Returns the stored text unchanged or resolves the caller's spelling through sysio, as
 * messagePaths selects.
 */
#include "bbsdata/message_path.h"

#include "sysio/path_map.h"

namespace bbsdata {

std::string shownPath(const char* spelling, const char* stored) {
  if (messagePaths == MessagePaths::Stored) return stored;
  return sysio::hostPath(sysio::spellingForOpen(spelling, stored).c_str());
}

}  // namespace bbsdata

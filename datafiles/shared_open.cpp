#include "datafiles/shared_open.h"

#include <cstdio>
#include <optional>
#include <string>

#include "datafiles/message_path.h"
#include "sysio/console.h"
#include "sysio/path_map.h"
#include "sysio/retry_policy.h"
#include "sysio/stop_notice.h"

namespace datafiles {
namespace {

// Tries open() under the retry policy while the host refuses it for a passing
// reason, and says so on standard error when the wait begins.
template <typename Open>
Stream* openWaiting(const char* path, sysio::OpenResult* why, Open open) {
  sysio::OpenResult result;
  std::optional<sysio::WaitingFor> waiting;
  for (sysio::RetryWait wait; wait.next();) {
    result = open();
    // Only a passing refusal is worth the wait; a missing file or a lasting
    // refusal is answered at once.
    if (result.status != sysio::OpenStatus::Failed) break;
    if (!waiting) waiting.emplace(sysio::hostPath(path));
    if (wait.attempt() == 1) {
      // The operator hears of the wait when it begins, as of a lock wait: up
      // to a minute without a word would look like a hang.
      char notice[200];
      std::snprintf(notice, sizeof notice, "Waiting: %s cannot be opened yet (%s)\r\n",
                    shownPath(path, path).c_str(), sysio::reasonText(result.error.reason));
      sysio::consoleNotice(notice);
    }
  }
  if (why != nullptr) *why = result;
  return result.stream;
}

}  // namespace

Stream* openShared(const char* path, const char* mode, Share share, sysio::OpenResult* why) {
  return openWaiting(path, why, [&] { return sysio::openStream(path, mode, share); });
}

Stream* openOrCreateShared(const char* path, const char* stored, Share share,
                           sysio::OpenResult* why) {
  // Only a file that must be created needs the second lookup: its new name
  // is spelled as the data layer stores it.
  std::string created;
  return openWaiting(path, why, [&] {
    sysio::OpenResult result = sysio::openStream(path, "r+b", share);
    if (result.status != sysio::OpenStatus::NotFound) return result;
    if (created.empty()) created = sysio::spellingForOpen(path, stored);
    return sysio::openStream(created.c_str(), "w+b", share);
  });
}

}  // namespace datafiles

#include "bbsdata/shared_open.h"

#include <cstdio>

#include "bbsdata/message_path.h"
#include "sysio/console.h"
#include "sysio/retry_policy.h"

namespace bbsdata {

Stream* openShared(const char* path, const char* mode, Share share, sysio::OpenResult* why) {
  sysio::OpenResult result;
  for (sysio::RetryWait wait; wait.next();) {
    result = sysio::openStream(path, mode, share);
    // Only a passing refusal is worth the wait; a missing file or a lasting
    // refusal is answered at once.
    if (result.status != sysio::OpenStatus::Failed) break;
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

}  // namespace bbsdata

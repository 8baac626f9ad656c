#include "cli/whoson_follow.h"

#include <memory>

#include "cli/change_wait.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"
#include "sysio/file_watch.h"

namespace cli {

void followChanges(sysio::FileWatcher& watcher, const WhosonTargets& targets,
                   const std::function<WhosonSnapshot()>& take) {
  WhosonSnapshot written = take();
  bool current = writeTargets(targets, written) == exitSuccess;
  while (waitForGatheredChange(watcher) == sysio::WatchWait::Changed) {
    WhosonSnapshot now = take();
    // Unchanged, a target keeps its time too: the time it last changed.
    if (current && now.sameListing(written)) continue;
    current = writeTargets(targets, now) == exitSuccess;
    written = std::move(now);
  }
}

int followWhoson(const char* whosonPath, const WhosonTargets& targets,
                 const std::function<WhosonSnapshot()>& take) {
  // Made before the first walk, so that a change during it is not missed.
  const std::unique_ptr<sysio::FileWatcher> watcher = sysio::watchFile(whosonPath);
  followChanges(*watcher, targets, take);
  report("%s can no longer be watched", whosonPath);
  return exitUnusable;
}

}  // namespace cli

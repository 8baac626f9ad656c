#include "cli/whoson_follow.h"

#include <memory>

#include "cli/change_wait.h"
#include "cli/command_registry.h"
#include "cli/diagnostics.h"

namespace cli {

void followChanges(ChangeWait& changes, const WhosonTargets& targets,
                   const std::function<WhosonSnapshot()>& take) {
  WhosonSnapshot written = take();
  bool current = writeTargets(targets, written) == exitSuccess;
  while (changes.next() == sysio::WatchWait::Changed) {
    WhosonSnapshot now = take();
    // Unchanged, a target keeps its time too: the time it last changed.
    if (current && now.sameListing(written)) continue;
    current = writeTargets(targets, now) == exitSuccess;
    written = std::move(now);
  }
}

int followWhoson(const char* whosonPath, const char* usersPath, const WhosonTargets& targets,
                 const std::function<WhosonSnapshot()>& take) {
  // Made before the first walk, so that a change during it is not missed.
  ChangeWait changes(watchWhosonAndUsers(whosonPath, usersPath));
  followChanges(changes, targets, take);
  report("%s can no longer be watched", whosonPath);
  return exitUnusable;
}

}  // namespace cli

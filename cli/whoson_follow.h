#pragma once
// whoson --follow: the page and the feed kept current, written again after
// each change of WHOSON.DAT or USERS.DAT that changes who is listed, until a stop signal
// ends the process through the process guard.

#include <functional>

#include "cli/change_wait.h"
#include "cli/whoson_snapshot.h"
#include "cli/whoson_targets.h"

namespace cli {

// Writes the targets from take(), then again after every change of the files
// at whosonPath and usersPath (gathered as change_wait.h says) whose
// snapshot lists otherwise than the one last written; a message between nodes, which also
// rewrites WHOSON.DAT, writes nothing. A target that could not be written is
// reported and tried again at the next change. Ends with exitUnusable, saying
// so, when the file can no longer be watched.
int followWhoson(const char* whosonPath, const char* usersPath, const WhosonTargets& targets,
                 const std::function<WhosonSnapshot()>& take);

// The same with the changes given, until their watcher fails; for
// followWhoson and its tests.
void followChanges(ChangeWait& changes, const WhosonTargets& targets,
                   const std::function<WhosonSnapshot()>& take);

}  // namespace cli

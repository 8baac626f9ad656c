#pragma once
// whoson --follow: the page and the feed kept current, written again after
// each change of WHOSON.DAT that changes who is listed, until a stop signal
// ends the process through the process guard.

#include <functional>

#include "cli/whoson_snapshot.h"
#include "cli/whoson_targets.h"
#include "sysio/file_watch.h"

namespace cli {

// Writes the targets from take(), then again after every change of the file
// at whosonPath (gathered as change_wait.h says) whose snapshot lists
// otherwise than the one last written; a message between nodes, which also
// rewrites WHOSON.DAT, writes nothing. A target that could not be written is
// reported and tried again at the next change. Ends with exitUnusable, saying
// so, when the file can no longer be watched.
int followWhoson(const char* whosonPath, const WhosonTargets& targets,
                 const std::function<WhosonSnapshot()>& take);

// The same with the watcher given, until it fails; for followWhoson and its tests.
void followChanges(sysio::FileWatcher& watcher, const WhosonTargets& targets,
                   const std::function<WhosonSnapshot()>& take);

}  // namespace cli

#pragma once
// Waiting for a data file to change, for the views that follow it: a node
// writes several records when a caller comes or goes, and one walk after the
// last of them serves better than one after each.

#include "sysio/file_watch.h"

namespace cli {

// How long after a change the walk waits for the rest of its burst.
inline constexpr int gatheringMs = 100;

// Waits up to timeoutMs (-1: without end) for a change, then for gatheringMs
// more, taking every change in that time into the one: Changed, TimedOut, or
// Failed when the watcher can no longer tell. A change that comes after the
// return, while the caller walks, is kept by the watcher for the next call.
sysio::WatchWait waitForGatheredChange(sysio::FileWatcher& watcher, int timeoutMs = -1);

}  // namespace cli

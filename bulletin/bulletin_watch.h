#pragma once
// tarvelin --watch: the bulletin kept current until a stop signal ends the
// process (status 0, no temporary left). It is written at the start as a
// plain run writes it, then again after WHOSON.DAT, USERS.DAT or
// TARVELIN.CFG change, gathered as walk_schedule.h says; an unchanged text
// is left in place. Each walk is a plain run: its waits, locks, replacement
// and messages. A walk that fails is reported and the watch goes on; a
// configuration that cannot be used is reported and waited on until it
// changes.

#include "sysio/file_watch.h"

namespace bulletin {

// How the files are watched: the host's notification where it can tell
// (else polling every second), or polling only. Returns only when the drive
// map of the environment is malformed (reported): 1.
int watchBulletin(sysio::WatchMethod method);

// How often polling looks at the watched files.
inline constexpr int watchPollingMs = 1000;

}  // namespace bulletin

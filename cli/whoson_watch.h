#pragma once
// whoson --watch: the listing redrawn on the sysop's terminal whenever
// WHOSON.DAT or USERS.DAT changes, until a stop signal (Ctrl-C) ends the process through
// the process guard, which gives the terminal back with the cursor shown,
// line wrapping on and the attributes reset.

#include <functional>

#include "cli/whoson_snapshot.h"

namespace cli {

// Draws take()'s snapshot, then again after each change of the files at
// whosonPath and usersPath (gathered as change_wait.h says), after a resize of the
// terminal and after the process was suspended (Ctrl-Z) and continued. Where
// standard output takes colour, each drawing clears the screen and fits it:
// a heading, the totals, and the nodes that fit (screen_fit.h), with "and
// N more" for the rest. Under NO_COLOR or TERM=dumb each drawing lists
// every node and follows the last. onlineOnly leaves out the idle nodes.
// A console that cannot redraw (sysio::standardOutputCannotRedraw) gets a
// message saying so and one listing, as whoson without --watch, and exitSuccess.
// Refuses (exitUsage, with a message) when standard output is no terminal,
// and ends with exitUnusable when the file or the terminal is gone.
int watchWhoson(const char* whosonPath, const char* usersPath, bool onlineOnly,
                const std::function<WhosonSnapshot()>& take);

}  // namespace cli

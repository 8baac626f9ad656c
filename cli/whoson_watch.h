#pragma once
// whoson --watch: the listing redrawn on the sysop's terminal whenever
// WHOSON.DAT changes, until a stop signal (Ctrl-C) ends the process through
// the process guard, which gives the terminal back with the cursor shown and
// the attributes reset.

#include <functional>
#include <vector>

#include "bulletin/online_walk.h"

namespace cli {

// Draws walk()'s listing, then again after each change of the file at
// whosonPath. Clears the screen before each drawing where standard output
// takes colour; under NO_COLOR or TERM=dumb each drawing follows the last.
// Refuses (exitRefused, with a message) when standard output is no terminal,
// and ends with exitRefused when the file can no longer be watched.
int watchWhoson(const char* whosonPath,
                const std::function<std::vector<bulletin::NodeLine>()>& walk);

}  // namespace cli

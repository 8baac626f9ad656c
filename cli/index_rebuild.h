#pragma once
// index rebuild: both name indexes made anew from MWORK\USERS.DAT.

#include "cli/command_registry.h"

namespace cli {

// Writes each index whole beside the old one and puts it in place, and
// prints what the new one holds that the old did not, and the reverse.
int rebuildIndexes(const GlobalOptions& options);

}  // namespace cli

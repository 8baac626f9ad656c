#pragma once
// index rebuild: both name indexes made anew from MWORK\USERS.DAT.

#include "cli/command_registry.h"

namespace cli {

// Writes each index whole beside the old one and puts it in place, and
// prints what the new one holds that the old did not, and the reverse, then
// each index's summary; quiet prints the summaries only (and in JSON leaves
// out the lists, keeping their counts).
int rebuildIndexes(const GlobalOptions& options, bool quiet);

}  // namespace cli

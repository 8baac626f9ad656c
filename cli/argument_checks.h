#pragma once
// Checks of command-line values that the option parser cannot make alone.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

#include "datafiles/record_file.h"

namespace cli {

// A whole number from lo to hi, as the domain says it: a value outside is
// told as "must be between lo and hi" (the option parser prefixes the
// argument's name), with no label of the parser's in the help.
CLI::Validator within(long long lo, long long hi);

// A path that names a file to write: an empty one (an unset variable in a
// cron line) is a usage error, never taken for no path at all.
CLI::Validator outputPathCheck();

// True when record n lies in the open file; otherwise reports
// "<what> <n> is beyond <file> (<count> records)" and gives false.
bool recordInFile(datafiles::RecordFile& file, std::int32_t n, const char* what);

}  // namespace cli

#pragma once
// Checks of command-line values that the option parser cannot make alone.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

#include "bbsdata/record_file.h"

namespace cli {

// True when record n lies in the open file; otherwise reports
// "<what> <n> is beyond <file> (<count> records)" and gives false.
bool recordInFile(bbsdata::RecordFile& file, std::int32_t n, const char* what);

}  // namespace cli

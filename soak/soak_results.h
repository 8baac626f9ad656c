#pragma once
// What each soak process hands back: named counters, one "key value" line
// each, in a file per process. The parent adds them up.

#include <map>
#include <string>

namespace soak {

using Tally = std::map<std::string, long>;

void writeTally(const std::string& path, const Tally& tally);
// Adds the counters of the file to total; false when the file is missing
// (the process did not finish).
bool addTally(const std::string& path, Tally& total);

}  // namespace soak

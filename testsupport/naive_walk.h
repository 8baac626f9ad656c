#pragma once
// The plain walk of who is online, the reference that tests, the fuzz target
// and the benchmark hold bulletin::walkOnline against: for each node, user
// records from 1 until the first match, one locked read each (up to
// nodes x users reads).

#include <cstdint>
#include <vector>

#include "bulletin/online_walk.h"
#include "datafiles/record_file.h"

namespace testsupport {

std::vector<bulletin::NodeLine> walkOnlineNaive(
    datafiles::RecordFile& whoson, std::int32_t nodes, datafiles::RecordFile& usersFile,
    std::int32_t users, bulletin::NameMode mode,
    bulletin::Listed listed = bulletin::Listed::Matched);

}  // namespace testsupport

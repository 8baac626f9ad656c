#pragma once
// Seed inputs per fuzz target, in each target's input format.

#include <string>
#include <vector>

#include "testsupport/file_bytes.h"

namespace fuzz {

struct SeedSet {
  std::string target;  // the fuzz target's name without "_fuzz"
  std::vector<testsupport::Bytes> seeds;
};

std::vector<SeedSet> allSeeds();

}  // namespace fuzz

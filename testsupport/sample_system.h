#pragma once
// Generated host-BBS directories: the demo's sample system, the benchmarks'
// large systems and the systems of end-to-end tests.

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/records.h"

namespace testsupport {

struct SampleSystem {
  std::vector<UserFields> users;
  std::vector<std::string> nodes;  // nodeUserName of node 1, 2, ...
  std::string nameMode = "NOALIAS";
  std::string bulletinPath;         // line 4 of the configuration
};

// Writes MWORK\USERS.DAT and MWORK\WHOSON.DAT under systemDir.
void writeUsersAndNodes(const std::vector<UserFields>& users, const std::vector<std::string>& nodes,
                        const std::string& systemDir);

// Writes the system's USERS.DAT and WHOSON.DAT under systemDir, and, when
// configDir is not empty, a TARVELIN.CFG there naming systemDir.
void writeSampleSystem(const SampleSystem& system, const std::string& systemDir,
                       const std::string& configDir);

// The demo's system: a handful of callers, some idle nodes.
SampleSystem demoSystem(const std::string& bulletinPath);

// users distinct users and nodes nodes; the first `matching` nodes carry the
// names of users spread over the file, the rest names no user has.
SampleSystem largeSystem(std::uint32_t users, std::uint32_t nodes, std::uint32_t matching,
                         std::uint32_t seed);

// The users of largeSystem and nodes nodes, of which the share `matching` (0
// to 1, rounded to whole nodes) carry the real names of users spread evenly
// through the file, the last of them the last user's, so that a walk that
// stops at its last match still reads every user. The matching nodes lie
// evenly among the others, which carry names no user has.
SampleSystem spreadSystem(std::uint32_t users, std::uint32_t nodes, double matching,
                          std::uint32_t seed);

}  // namespace testsupport

#pragma once
// Generated host-BBS directories: the demo's sample system, the benchmarks'
// large systems and the systems of end-to-end tests.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testsupport/records.h"

namespace testsupport {

// A conference's MWORK\M%04d.HDR, its records in the order given.
struct HeaderFile {
  std::int16_t conference = 0;
  struct Header {
    std::int32_t key;
    std::uint32_t tag;
  };
  std::vector<Header> headers;
};

// Bytes waiting unread in a node's ring.
struct UnreadText {
  std::int16_t node = 0;
  std::string text;
};

struct SampleSystem {
  std::vector<UserFields> users;
  std::vector<std::string> nodes;  // nodeUserName of node 1, 2, ...
  std::string nameMode = "NOALIAS";
  std::string board = "Harbour Light BBS";  // line 1 of the configuration (code page 437)
  std::string bulletinPath;                 // line 4 of the configuration

  // The files below are written only when asked for, so that a test's system
  // holds nothing it did not choose.
  bool nameIndexes = false;           // USERS.IDX and ALIAS.IDX with every user's names
  std::int16_t conferences = 0;       // MCONF.DAT's records; USERS.SPM then has users x conferences
  std::vector<std::int16_t> pending;  // USERS.SPM's counts in record order; the rest are 0
  std::vector<HeaderFile> headerFiles;
  std::optional<std::uint16_t> nodeCounter;  // SYSDAT1.DAT: default record with this counter
  std::vector<UnreadText> unread;
};

// Writes MWORK\USERS.DAT and MWORK\WHOSON.DAT under systemDir.
void writeUsersAndNodes(const std::vector<UserFields>& users, const std::vector<std::string>& nodes,
                        const std::string& systemDir);

// Writes the system's files under systemDir (USERS.DAT and WHOSON.DAT always,
// the others when the system asks for them), and, when configDir is not
// empty, a TARVELIN.CFG there naming systemDir.
void writeSampleSystem(const SampleSystem& system, const std::string& systemDir,
                       const std::string& configDir);

// The demo's callers: a handful of users, some idle nodes, one caller who
// left the user file. Only USERS.DAT and WHOSON.DAT.
SampleSystem demoSystem(const std::string& bulletinPath);

// What `make demo` writes: demoSystem's callers in a whole system, with both
// name indexes, conferences and their pending counts, a message header file,
// a SYSDAT1.DAT and a message waiting on a node, so that every bbsdata
// command has something to work on.
SampleSystem completeDemoSystem(const std::string& bulletinPath);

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

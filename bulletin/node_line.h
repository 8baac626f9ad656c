#pragma once
// One node's line of who is online, and how a user record or an unmatched
// node name becomes one: the rules the walk and its plain reference share.

#include <cstdint>
#include <string>
#include <string_view>

#include "bulletin/configuration.h"
#include "datafiles/record_layout.h"

namespace bulletin {

enum class NodeStatus {
  Online,   // a user of USERS.DAT carries the node's name
  Idle,     // the node's user name is empty: nobody is on
  Unknown,  // somebody is on under a name that no user carries
};

struct NodeLine {
  std::string name;  // the user's alias or real name, as stored in USERS.DAT;
                     // for an unknown caller the node's name as WHOSON.DAT has it
  std::string city;
  std::string state;
  std::int32_t node;  // 1-based record number in WHOSON.DAT
  NodeStatus status = NodeStatus::Online;
  bool operator==(const NodeLine&) const = default;
};

// The field of a user record that a node's name is matched against, and its
// text: the alias in ALIAS mode, else the real name.
datafiles::Field candidateField(NameMode mode);
std::string_view candidateName(const std::uint8_t* user, NameMode mode);

// The line of node `node` whose caller is that user.
NodeLine lineFor(const std::uint8_t* user, NameMode mode, std::int32_t node);

// A node no user was found for: nobody on it, or a caller the user file
// does not know (a new user whose record is not written yet, a deleted one).
NodeLine unmatchedLine(std::string_view nodeName, std::int32_t node);

}  // namespace bulletin

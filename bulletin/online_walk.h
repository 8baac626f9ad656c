#pragma once
// Who is on which node: each node's user name matched, without regard to the
// case of a-z, against the first user record (in record order) whose alias or
// real name carries it. An idle node (an empty name) matches nobody.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bulletin/configuration.h"
#include "bulletin/node_line.h"
#include "datafiles/record_file.h"

namespace bulletin {

// Which nodes a walk gives: the bulletin lists only those whose user was
// found; a sysop's listing shows every node, idle and unknown ones too.
enum class Listed { Matched, EveryNode };

// The matching half of the walk, apart from how the records are read: node
// records are offered first, in node order, then user records in record
// order until wantsMoreUsers() turns false.
class OnlineMatcher {
 public:
  // nodes: how many node records will be offered, if known, so that the
  // tables are sized once.
  explicit OnlineMatcher(NameMode mode, Listed listed = Listed::Matched, std::size_t nodes = 0);
  ~OnlineMatcher();
  OnlineMatcher(const OnlineMatcher&) = delete;
  OnlineMatcher& operator=(const OnlineMatcher&) = delete;

  void offerNode(const std::uint8_t* nodeRecord);
  // Returns wantsMoreUsers().
  bool offerUser(const std::uint8_t* userRecord);
  bool wantsMoreUsers() const;
  std::vector<NodeLine> lines() const;

 private:
  struct Table;
  NameMode mode_;
  Listed listed_;
  std::unique_ptr<Table> table_;
};

// Reads every node record and every user record once, in runs of whole
// records under one lock each, and stops reading users once every node name
// has found its first user. nodes and users are the record counts taken
// before the walk.
std::vector<NodeLine> walkOnline(datafiles::RecordFile& whoson, std::int32_t nodes,
                                 datafiles::RecordFile& usersFile, std::int32_t users,
                                 NameMode mode, Listed listed = Listed::Matched);

}  // namespace bulletin

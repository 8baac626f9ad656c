#pragma once
// One look at who is online, as every rendering of it (page, feed, live
// view) needs it: every node, the board it belongs to and when it was taken,
// and the totals, which count every node even where only those in use are
// shown.

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include "bulletin/node_line.h"

namespace cli {

struct WhosonSnapshot {
  std::string board;                      // line 1 of TARVELIN.CFG (code page 437); may be empty
  std::vector<bulletin::NodeLine> nodes;  // every node, in node order
  std::time_t taken = 0;
  // The same listing, whenever it was taken.
  bool sameListing(const WhosonSnapshot& o) const { return board == o.board && nodes == o.nodes; }
};

// A node with somebody on it, whether the user file knows the caller or not.
bool inUse(const bulletin::NodeLine& line);
std::size_t nodesInUse(const std::vector<bulletin::NodeLine>& lines);

// "4 of 7 nodes in use" ("1 of 1 node in use").
std::string inUseText(std::size_t inUse, std::size_t nodes);

// The nodes a rendering lists: every one, or with onlineOnly those in use.
std::vector<bulletin::NodeLine> listedNodes(const WhosonSnapshot& snapshot, bool onlineOnly);

}  // namespace cli

#include "cli/whoson_snapshot.h"

#include <algorithm>

namespace cli {

bool inUse(const bulletin::NodeLine& line) { return line.status != bulletin::NodeStatus::Idle; }

std::size_t nodesInUse(const std::vector<bulletin::NodeLine>& lines) {
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), inUse));
}

std::string inUseText(std::size_t inUse, std::size_t nodes) {
  return std::to_string(inUse) + " of " + std::to_string(nodes) +
         (nodes == 1 ? " node in use" : " nodes in use");
}

std::vector<bulletin::NodeLine> listedNodes(const WhosonSnapshot& snapshot, bool onlineOnly) {
  if (!onlineOnly) return snapshot.nodes;
  std::vector<bulletin::NodeLine> listed;
  std::copy_if(snapshot.nodes.begin(), snapshot.nodes.end(), std::back_inserter(listed), inUse);
  return listed;
}

}  // namespace cli

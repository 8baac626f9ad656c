#include "cli/whoson_feed.h"

#include "cli/json_output.h"
#include "cli/listing_time.h"
#include "cli/whoson_listing.h"

namespace cli {

std::string whosonFeed(const WhosonSnapshot& snapshot, bool onlineOnly) {
  Json nodes = Json::array();
  for (const bulletin::NodeLine& line : listedNodes(snapshot, onlineOnly))
    nodes.push_back({{"number", line.node},
                     {"status", statusText(line.status)},
                     {"name", jsonText(line.name)},
                     {"city", jsonText(line.city)},
                     {"state", jsonText(line.state)}});
  const Json document = {
      {"nodes", std::move(nodes)},
      {"totals", {{"nodes", snapshot.nodes.size()}, {"in_use", nodesInUse(snapshot.nodes)}}},
      {"time", rfc3339Text(snapshot.taken)}};
  return jsonDocument(document);
}

}  // namespace cli

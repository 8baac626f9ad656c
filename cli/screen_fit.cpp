#include "cli/screen_fit.h"

#include <algorithm>

#include "cli/whoson_snapshot.h"

namespace cli {

ScreenListing fitToScreen(std::vector<bulletin::NodeLine> nodes, int rows, int headingLines) {
  ScreenListing listing;
  const long room = static_cast<long>(rows) - headingLines - 1;
  if (rows <= 0 || room >= static_cast<long>(nodes.size())) {
    listing.shown = std::move(nodes);
    return listing;
  }
  std::stable_partition(nodes.begin(), nodes.end(), inUse);
  const std::size_t fit = room > 1 ? static_cast<std::size_t>(room - 1) : 0;
  listing.more = nodes.size() - fit;
  nodes.resize(fit);
  listing.shown = std::move(nodes);
  return listing;
}

}  // namespace cli

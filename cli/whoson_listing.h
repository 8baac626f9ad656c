#pragma once
// whoson's listing of every node, as text or JSON on standard output, and the
// words that name a node's state wherever the listing is shown.

#include <string>
#include <vector>

#include "bulletin/online_walk.h"

namespace cli {

// "online", "waiting for caller" or "unknown".
const char* statusText(bulletin::NodeStatus status);
// The same as one word, for a style sheet: "online", "idle" or "unknown".
const char* statusKey(bulletin::NodeStatus status);

// One line per node (node, name, city, state, status, tab-separated), or with
// json one array of objects with those members.
void printWhoson(const std::vector<bulletin::NodeLine>& lines, bool json);

}  // namespace cli

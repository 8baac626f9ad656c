#pragma once
// Where whoson puts its page and its feed: each file replaced whole, as the
// bulletin is, so that a web server never serves half of one; "-" is
// standard output instead, for a pipe.

#include <string>

#include "cli/whoson_snapshot.h"

namespace cli {

struct WhosonTargets {
  std::string html;  // the page's path, "-" or empty (none)
  std::string json;  // the feed's path, likewise
  bool onlineOnly = false;
  bool any() const { return !html.empty() || !json.empty(); }
};

// Writes every target named from the one snapshot. A file that cannot be
// written is reported (and the other still written): exitUnusable; else
// exitSuccess.
int writeTargets(const WhosonTargets& targets, const WhosonSnapshot& snapshot);

}  // namespace cli

#pragma once
// whoson --json-file: who is online as one JSON document, for a website that
// polls it. Its shape is promised to scripts (the manual page gives it), so
// members are only ever added:
//   {"nodes":[{"city":..,"name":..,"number":1,"state":..,"status":"online"},..],
//    "time":"2026-12-31T19:26:22+00:00","totals":{"in_use":4,"nodes":7}}
// status is "online", "waiting for caller" or "unknown", as whoson lists it;
// the totals count every node, also where only those in use are listed.

#include <string>

#include "cli/whoson_snapshot.h"

namespace cli {

// The document, on one line with a line end, texts in UTF-8.
std::string whosonFeed(const WhosonSnapshot& snapshot, bool onlineOnly);

}  // namespace cli

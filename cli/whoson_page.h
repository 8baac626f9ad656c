#pragma once
// whoson --html: the who's-online web page for the board's website. Its
// texts come from the data files, which any caller can fill through a new
// user's form: each one is escaped, and the page carries no script at all
// and forbids one in its own policy, so that a name like "<script>" is shown
// and never run.

#include <string>
#include <string_view>
#include <vector>

#include "bulletin/online_walk.h"

namespace cli {

// A text of a data file (code page 437) as HTML text in UTF-8: & < > " and '
// as character references, a control byte (below 32, or 127) as U+FFFD.
std::string htmlText(std::string_view text);

// The whole page: one table row per node (node, name, city, state, status),
// a small stylesheet of its own inline, and asOf, the time of the listing.
std::string whosonPage(const std::vector<bulletin::NodeLine>& lines, std::string_view asOf);

}  // namespace cli

#pragma once
// whoson --html: the who's-online web page for the board's website. Its
// texts come from the data files, which any caller can fill through a new
// user's form: each one is escaped, and the page carries no script at all
// and forbids one in its own policy, so that a name like "<script>" is shown
// and never run.

#include <string>
#include <string_view>

#include "cli/whoson_snapshot.h"

namespace cli {

// A text of a data file (code page 437) as HTML text in UTF-8: & < > " and '
// as character references, a control byte (below 32, or 127) as U+FFFD.
std::string htmlText(std::string_view text);

// The whole page: the board's name in its title and heading, the totals, one
// table row per node listed (node, name, city, state, status), the time of
// the snapshot with its offset from UTC, and a small stylesheet of its own
// inline, which keeps every column on a phone's screen however long a field.
std::string whosonPage(const WhosonSnapshot& snapshot, bool onlineOnly);

}  // namespace cli

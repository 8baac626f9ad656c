#pragma once
// Which nodes the live view shows when they do not all fit on the terminal:
// a board of 250 nodes must not scroll its heading and its totals away.

#include <cstddef>
#include <vector>

#include "bulletin/node_line.h"

namespace cli {

struct ScreenListing {
  std::vector<bulletin::NodeLine> shown;  // the rows drawn, in this order
  std::size_t more = 0;                   // the nodes left out ("and N more")
};

// The nodes that fit in rows lines below headingLines lines, with the last
// line left free so that the terminal does not scroll: every node in node
// order where they all fit; else those in use first, each group in node
// order, as many as fit with one line left for "and N more". rows 0 (a
// terminal that does not say): every node.
ScreenListing fitToScreen(std::vector<bulletin::NodeLine> nodes, int rows, int headingLines);

}  // namespace cli

#include "cli/screen_fit.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

using bulletin::NodeLine;
using bulletin::NodeStatus;

// Nodes 1 to count, those listed in busy in use (the even ones by callers
// the user file does not know), the rest idle.
std::vector<NodeLine> board(int count, const std::vector<int>& busy) {
  std::vector<NodeLine> nodes;
  for (int n = 1; n <= count; ++n) nodes.push_back({"", "", "", n, NodeStatus::Idle});
  for (const int n : busy) {
    nodes[static_cast<std::size_t>(n - 1)].name = "Caller " + std::to_string(n);
    nodes[static_cast<std::size_t>(n - 1)].status =
        n % 2 == 0 ? NodeStatus::Unknown : NodeStatus::Online;
  }
  return nodes;
}

std::vector<int> numbers(const std::vector<NodeLine>& lines) {
  std::vector<int> out;
  for (const NodeLine& line : lines) out.push_back(line.node);
  return out;
}

// Where they do not all fit, the nodes in use come first; where they do, the
// listing keeps its node order.
TEST(ScreenFitTest, NodesInUseComeFirstAndWhatDoesNotFitIsCounted) {
  const struct {
    const char* name;
    int nodes;
    std::vector<int> busy;
    int rows;
    std::vector<int> shown;
    std::size_t more;
  } cases[] = {
      {"all fit", 4, {3, 2}, 24, {1, 2, 3, 4}, 0},
      {"exactly fit", 4, {4}, 4 + 4 + 1, {1, 2, 3, 4}, 0},
      {"one too many", 5, {5}, 4 + 4 + 1, {5, 1, 2}, 2},
      {"250 nodes on 24 lines",
       250,
       {7, 100, 250, 31},
       24,
       {7, 31, 100, 250, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15},
       232},
      {"more in use than fit", 250, {1, 2, 3, 4, 5, 6, 7, 8}, 10, {1, 2, 3, 4}, 246},
      {"no room but the count", 3, {1}, 6, {}, 3},
      {"size unknown", 3, {2}, 0, {1, 2, 3}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ScreenListing fitted = fitToScreen(board(c.nodes, c.busy), c.rows, 4);
    EXPECT_EQ(numbers(fitted.shown), c.shown);
    EXPECT_EQ(fitted.more, c.more);
    // What is drawn never scrolls the heading away: heading, rows and the
    // count all lie above the last line.
    if (c.rows > 0 && fitted.more > 0) {
      EXPECT_LE(4 + fitted.shown.size() + 1, static_cast<std::size_t>(c.rows - 1));
    }
  }
}

}  // namespace
}  // namespace cli

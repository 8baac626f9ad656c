#include "cli/whoson_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cli/listing_time.h"

namespace cli {
namespace {

using bulletin::NodeLine;
using bulletin::NodeStatus;

TEST(WhosonPageTest, TextsAreEscapedAndGivenInUtf8) {
  // The third pair from the end covers code page 437 above ASCII: 0x81 becomes ü and 0xE1 becomes
  // ß. In the next one, tab and line feed are replaced like any other control byte.
  const struct {
    std::string in, out;
  } cases[] = {
      {"Plain Name", "Plain Name"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"Fish & Chips \"Q\" 'A'", "Fish &amp; Chips &quot;Q&quot; &#39;A&#39;"},
      {"M\x81nchen \xe1\xdb", "M\u00fcnchen \u00df\u2588"},
      {"esc\x1b[2J del\x7f tab\t lf\n", "esc\uFFFD[2J del\uFFFD tab\uFFFD lf\uFFFD"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlText(c.in), c.out) << c.in;
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // The search resumes one character after the start of each match, so overlapping matches count
  // too.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Whatever the fields hold, the page has one row per node, each of its
// five cells, and no markup of the fields' own.
TEST(WhosonPageTest, OneRowPerNodeAndNoMarkupFromTheFields) {
  const std::vector<NodeLine> lines = {
      {"<script>alert(1)</script>", "</td></tr></table><img src=x>", "<!--", 1, NodeStatus::Online},
      {"", "", "", 2, NodeStatus::Idle},
      {"</style><script>", "", "", 3, NodeStatus::Unknown},
  };
  const std::string page = whosonPage({"</title><script>", lines, 0}, false);
  std::string lower = page;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_EQ(countOf(lower, "<script"), 0u) << page;
  EXPECT_EQ(countOf(lower, "</title>"), 1u);
  EXPECT_EQ(countOf(lower, "<img"), 0u);
  EXPECT_EQ(countOf(lower, "<!--"), 0u);
  EXPECT_EQ(countOf(lower, "</style>"), 1u);
  EXPECT_EQ(countOf(page, "</table>"), 1u);
  EXPECT_EQ(countOf(page, "<tr class="), lines.size());
  EXPECT_EQ(countOf(page, "<td"), 5 * lines.size());
  EXPECT_NE(page.find("<tr class=\"idle\"><td class=\"node\">2</td><td></td><td></td><td></td>"
                      "<td class=\"status\">waiting for caller</td></tr>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
}

std::string between(const std::string& page, const std::string& open, const std::string& close) {
  const std::size_t start = page.find(open);
  if (start == std::string::npos) return "(no " + open + ")";
  const std::size_t end = page.find(close, start + open.size());
  return page.substr(start + open.size(), end - start - open.size());
}

// What a sysop puts on the board's site: its name (code page 437, escaped),
// how many nodes are in use, and when, with the offset from UTC.
TEST(WhosonPageTest, TheBoardTheTotalsAndTheTimeAreShown) {
  const std::vector<NodeLine> lines = {
      {"Sysop", "Duluth", "MN", 1, NodeStatus::Online},
      {"", "", "", 2, NodeStatus::Idle},
      {"Who", "", "", 3, NodeStatus::Unknown},
  };
  const struct {
    std::string board, heading;
  } boards[] = {
      {"Caf\x82 <Noir> & 'Bar'", "Who is online at Caf\u00e9 &lt;Noir&gt; &amp; &#39;Bar&#39;"},
      {"", "Who is online"},
  };
  for (const auto& b : boards) {
    const WhosonSnapshot snapshot{b.board, lines, 1798745182};
    const std::string page = whosonPage(snapshot, false);
    EXPECT_EQ(between(page, "<title>", "</title>"), b.heading);
    EXPECT_EQ(between(page, "<h1>", "</h1>"), b.heading);
    EXPECT_EQ(between(page, "<p class=\"totals\">", "</p>"), "2 of 3 nodes in use");
    EXPECT_EQ(between(page, "<p class=\"as-of\">", "</p>"),
              "As of " + timeWithOffsetText(snapshot.taken));
    EXPECT_EQ(countOf(page, "<tr class="), 3u);
  }
  const std::string online = whosonPage({"", lines, 0}, true);
  EXPECT_EQ(countOf(online, "<tr class="), 2u) << online;
  EXPECT_EQ(countOf(online, "<tr class=\"idle\">"), 0u) << online;
  EXPECT_EQ(between(online, "<p class=\"totals\">", "</p>"), "2 of 3 nodes in use");
  EXPECT_EQ(between(whosonPage({"", {lines[0]}, 0}, false), "<p class=\"totals\">", "</p>"),
            "1 of 1 node in use");
}

}  // namespace
}  // namespace cli

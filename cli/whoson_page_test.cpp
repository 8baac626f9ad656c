/*
 * Tests the web page as a string, without a browser or data files. The first test holds htmlText
 * to exact outputs; the second feeds hostile fields through whosonPage and counts tags, so that
 * any markup leaking from a field changes a count.
 */
#include "cli/whoson_page.h"

#include <gtest/gtest.h>

#include <algorithm>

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
  const std::string page = whosonPage(lines, "2026-12-22 08:00:00 <now>");
  // HTML tag names ignore case, so the forbidden tags are sought in a lowered copy.
  std::string lower = page;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
    return static_cast<char>(std::tolower(c));
  });
  EXPECT_EQ(countOf(lower, "<script"), 0u) << page;
  EXPECT_EQ(countOf(lower, "<img"), 0u);
  EXPECT_EQ(countOf(lower, "<!--"), 0u);
  // The one match is the page's own stylesheet end; the third node's name holds another, which
  // must arrive escaped.
  EXPECT_EQ(countOf(lower, "</style>"), 1u);
  EXPECT_EQ(countOf(page, "</table>"), 1u);
  // The header row is a plain <tr> with <th> cells, so it adds to neither count: three nodes give
  // 3 rows and 15 cells.
  EXPECT_EQ(countOf(page, "<tr class="), lines.size());
  EXPECT_EQ(countOf(page, "<td"), 5 * lines.size());
  EXPECT_NE(page.find("<tr class=\"idle\"><td class=\"node\">2</td><td></td><td></td><td></td>"
                      "<td class=\"status\">waiting for caller</td></tr>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("As of 2026-12-22 08:00:00 &lt;now&gt;</p>"), std::string::npos);
}

}  // namespace
}  // namespace cli

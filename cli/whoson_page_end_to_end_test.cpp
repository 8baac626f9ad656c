// whoson --html: the who's-online page as a browser shows it, held against
// the JSON listing of the same system, and replaced whole like the bulletin.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "cli/end_to_end_fixture.h"
#include "sysio/testing/test_limits.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Callers whose fields a page must show as text: markup, a script, the
// characters HTML escapes, and code page 437 beyond ASCII; an idle node and
// a caller the user file does not know.
testsupport::SampleSystem pageSystem() {
  testsupport::SampleSystem s;
  s.users = {
      {"<script>document.title='run'</script>", "", "M\x81nchen", "BY"},
      {"Fish & Chips", "", "<b>Bold</b> Town", "\"Q\" 'A'"},
      {"Ada Byron", "", "Baltimore", "MD"},
  };
  s.nodes = {"ada byron", "", "<SCRIPT>DOCUMENT.TITLE='RUN'</SCRIPT>", "<i>Nobody</i>",
             "FISH & CHIPS"};
  s.board = "<i>Caf\x82</i> & \"Bar\"";
  return s;
}

// The longest fields a caller can fill without a space: a 60-letter name, a
// 30-letter city and a state that nothing bounds, on a board whose name
// takes the whole of its line (77 characters and the line end).
testsupport::SampleSystem longFieldSystem() {
  testsupport::SampleSystem s;
  const std::string name(60, 'W');
  s.users = {{name, "", std::string(30, 'M'), std::string(40, 'S')},
             {"Ada Byron", "", "Baltimore", "MD"}};
  s.nodes = {name, "", "ADA BYRON", "NOBODY KNOWN"};
  s.board = std::string(77, 'B');
  return s;
}

// The browser a sysop's site visitors would use, as Debian installs it.
std::string chromiumPath() {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / "chromium";
    if (!candidate.parent_path().empty() && fs::exists(candidate)) return candidate.string();
    start = end + 1;
  }
  return "";
}

// The few references Chromium writes when it serialises text.
std::string decodedHtml(const std::string& html) {
  static const std::pair<const char*, const char*> references[] = {
      {"&lt;", "<"},  {"&gt;", ">"},        {"&quot;", "\""},
      {"&#39;", "'"}, {"&nbsp;", "\u00a0"}, {"&amp;", "&"}};
  std::string text;
  for (std::size_t i = 0; i < html.size();) {
    bool replaced = false;
    for (const auto& [reference, character] : references) {
      if (html.compare(i, std::strlen(reference), reference) == 0) {
        text += character;
        i += std::strlen(reference);
        replaced = true;
        break;
      }
    }
    if (!replaced) text += html[i++];
  }
  return text;
}

// The cells of the table's body rows, as text.
std::vector<std::vector<std::string>> bodyRows(const std::string& dom) {
  std::vector<std::vector<std::string>> rows;
  const std::regex row("<tr class=\"[a-z]+\">(.*?)</tr>"), cell("<td[^>]*>(.*?)</td>");
  for (std::sregex_iterator r(dom.begin(), dom.end(), row), end; r != end; ++r) {
    const std::string cells = (*r)[1];
    rows.emplace_back();
    for (std::sregex_iterator c(cells.begin(), cells.end(), cell); c != end; ++c)
      rows.back().push_back(decodedHtml((*c)[1]));
  }
  return rows;
}

// A profile and a home of its own, nothing from the network, and a bound on
// the time it may take; root's Chromium runs only without its sandbox.
class BrowserTest : public BbsdataTest {
 protected:
  void SetUp() override {
    chromium_ = chromiumPath();
    if (chromium_.empty())
      GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it): the page was "
                      "not rendered";
  }
  // The DOM of the page at path once it has loaded (its scripts run).
  Outcome dom(const std::string& path, std::vector<std::string> more = {}) const {
    std::vector<std::string> args = {"--headless",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--user-data-dir=" + at("profile"),
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--dump-dom"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("file://" + path);
    if (sysio::test::runningAsRoot()) args.insert(args.begin(), "--no-sandbox");
    return runProgram(chromium_, args, work(), {}, 60000, {"HOME=" + at("home")});
  }
  std::string chromium_;
};

TEST_F(BrowserTest, ThePageShowsTheJsonListingAsText) {
  testsupport::writeSampleSystem(pageSystem(), system(), work());  // TARVELIN.CFG: the board
  const Outcome written = onSystem({"whoson", "--html", at("whoson.html")});
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  const Outcome listed = onSystem({"whoson", "--json"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const json doc = json::parse(listed.out);

  const Outcome shown = dom(at("whoson.html"));
  ASSERT_EQ(shown.status, 0) << shown.err;

  // The board's name as text, in UTF-8, in the title and the heading.
  const std::string heading = "Who is online at <i>Caf\u00e9</i> & \"Bar\"";
  std::smatch title, h1;
  ASSERT_TRUE(std::regex_search(shown.out, title, std::regex("<title>(.*?)</title>")));
  EXPECT_EQ(decodedHtml(title[1]), heading);
  ASSERT_TRUE(std::regex_search(shown.out, h1, std::regex("<h1>(.*?)</h1>")));
  EXPECT_EQ(decodedHtml(h1[1]), heading);
  EXPECT_NE(shown.out.find("<p class=\"totals\">4 of 5 nodes in use</p>"), std::string::npos)
      << shown.out;
  // The fields' markup is text of the cells, never an element of the page.
  const std::regex element("<(script|b|i)[ >]", std::regex::icase);
  EXPECT_FALSE(std::regex_search(shown.out, element)) << shown.out;

  const auto rows = bodyRows(shown.out);
  ASSERT_EQ(rows.size(), doc.size()) << shown.out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const json& node = doc[i];
    EXPECT_EQ(rows[i],
              (std::vector<std::string>{std::to_string(node["node"].get<int>()), node["name"],
                                        node["city"], node["state"], node["status"]}))
        << "row " << i;
  }
  ASSERT_EQ(doc.size(), 5u);
  EXPECT_EQ(doc[2]["name"], "<script>document.title='run'</script>");
  EXPECT_EQ(doc[2]["city"], "M\u00fcnchen");
  EXPECT_EQ(doc[3]["status"], "unknown");
}

// The test's own page holds the real one in a frame of a phone's width and
// in one of a desktop's, and writes what it measures there into its DOM: the
// real page keeps its policy, which runs no script. Every cell, the header's
// too, must lie within its frame and hold its text without cutting it, and
// the frame must not scroll sideways.
constexpr const char* measuringPage = R"(<!DOCTYPE html>
<html><head><style>body { margin: 0; } iframe { border: 0; display: block; height: 900px; }</style>
</head><body>
<iframe id="phone" src="whoson.html" style="width: 390px"></iframe>
<iframe id="desktop" src="whoson.html" style="width: 1200px"></iframe>
<pre id="measured"></pre>
<script>
function measure(id) {
  const page = document.getElementById(id).contentDocument;
  const root = page.documentElement;
  const cells = Array.from(page.querySelectorAll("th, td")).map(function (cell) {
    const box = cell.getBoundingClientRect();
    return {left: box.left, right: box.right, width: box.width,
            overflow: cell.scrollWidth - cell.clientWidth};
  });
  return {width: root.clientWidth, scrollWidth: root.scrollWidth,
          columns: page.querySelectorAll("th").length, cells: cells};
}
window.onload = function () {
  document.getElementById("measured").textContent =
      JSON.stringify({phone: measure("phone"), desktop: measure("desktop")});
};
</script></body></html>
)";

TEST_F(BrowserTest, EveryColumnFitsAPhoneAndADesktopWithTheLongestFields) {
  testsupport::writeSampleSystem(longFieldSystem(), system(), work());
  const Outcome written = bbsdata({"whoson", "--html", at("whoson.html")});
  ASSERT_EQ(written.status, 0) << written.err;
  testsupport::writeText(at("measure.html"), measuringPage);
  // Only so that the measuring page may look into the frames of its own directory.
  const Outcome shown = dom(at("measure.html"), {"--allow-file-access-from-files"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  std::smatch measured;
  ASSERT_TRUE(
      std::regex_search(shown.out, measured, std::regex("<pre id=\"measured\">(.*?)</pre>")))
      << shown.out;
  const json sizes = json::parse(decodedHtml(measured[1]));
  for (const char* frame : {"phone", "desktop"}) {
    SCOPED_TRACE(frame);
    const json& m = sizes[frame];
    EXPECT_EQ(m["width"], frame == std::string("phone") ? 390 : 1200);
    EXPECT_LE(m["scrollWidth"], m["width"]) << "the page scrolls sideways";
    EXPECT_EQ(m["columns"], 5);
    ASSERT_EQ(m["cells"].size(), 5u * 5u);  // the header and four nodes
    for (const json& cell : m["cells"]) {
      EXPECT_GE(cell["left"], 0) << cell;
      EXPECT_LE(cell["right"], m["width"]) << cell;
      EXPECT_GT(cell["width"], 0) << cell;
      EXPECT_LE(cell["overflow"], 0) << "a cell's text is cut: " << cell;
    }
  }
}

// Written like the bulletin: a temporary beside the page, renamed over it,
// the old page's permission bits kept, and nothing left when it fails.
TEST_F(BbsdataTest, ThePageIsReplacedWhole) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::PermissionBits);
  writeSystem(pageSystem());
  fs::create_directories(at("www"));
  const std::string page = at("www/whoson.html");
  testsupport::writeText(page, "old page");
  fs::permissions(page, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
  const Outcome r = onSystem({"whoson", "--html", page});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string text = testsupport::readText(page);
  EXPECT_EQ(text.rfind("<!DOCTYPE html>", 0), 0u) << text;
  EXPECT_NE(text.find("&lt;script&gt;document.title=&#39;run&#39;&lt;/script&gt;"),
            std::string::npos);
  EXPECT_NE(text.find("M\u00fcnchen"), std::string::npos);
  EXPECT_EQ(text.find("<script"), std::string::npos);
  EXPECT_EQ(fs::status(page).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(std::distance(fs::directory_iterator(at("www")), fs::directory_iterator()), 1);

  const Outcome missing = onSystem({"whoson", "--html", at("nowhere/whoson.html")});
  EXPECT_EQ(missing.status, 3);
  EXPECT_NE(missing.err.find("nowhere/whoson.html: cannot be written"), std::string::npos)
      << missing.err;
  EXPECT_FALSE(fs::exists(at("nowhere")));
}

}  // namespace
}  // namespace cli::test

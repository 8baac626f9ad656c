#include "cli/whoson_page.h"

#include "cli/code_page.h"
#include "cli/listing_time.h"
#include "cli/whoson_listing.h"
#include "datafiles/text_field.h"

namespace cli {
namespace {

// Inline, because the page must stand alone wherever the sysop copies it;
// small, because the timer rewrites it every minute. The table's columns are
// fixed in width and any text breaks where it must, so that a 60-letter name
// without a space, or a phone's 390 pixels, push no column off the screen.
constexpr std::string_view styledHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'">
<meta http-equiv="refresh" content="60">
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
body { font-family: system-ui, sans-serif; margin: 2em auto; max-width: 60em; padding: 0 1em;
       color: #1d2733; background: #f4f6f8; }
h1 { font-size: 1.5em; margin-bottom: .3em; }
h1, td { overflow-wrap: anywhere; }
p.totals { margin-top: 0; }
table { border-collapse: collapse; table-layout: fixed; width: 100%; background: #fff;
        box-shadow: 0 1px 3px rgba(0, 0, 0, .15); }
th, td { padding: .45em .9em; text-align: left; vertical-align: top;
         border-bottom: 1px solid #e2e6ea; }
th { background: #24425f; color: #fff; font-weight: 600; }
col.node { width: 4.5em; }
col.state { width: 5em; }
col.status { width: 12em; }
th.node, td.node { text-align: right; font-variant-numeric: tabular-nums; }
tr.online td.status { color: #17803d; }
tr.idle td { color: #7a8592; font-style: italic; }
tr.unknown td.status { color: #b3541e; }
p.as-of { color: #5c6773; font-size: .85em; }
@media (max-width: 40em) {
  body { margin: 1em auto; padding: 0 .4em; font-size: 15px; }
  th, td { padding: .4em .3em; }
  col.node { width: 3.3em; }
  col.state { width: 3.4em; }
  col.status { width: 5.6em; }
}
</style>
)";

constexpr std::string_view tableHead = R"(<table>
<colgroup><col class="node"><col class="name"><col class="city"><col class="state"><col class="status"></colgroup>
<thead><tr><th class="node">Node</th><th>Name</th><th>City</th><th>State</th><th>Status</th>
</tr></thead>
<tbody>
)";

const char* characterReference(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return nullptr;
  }
}

void appendCell(std::string& page, std::string_view text) {
  page += "<td>";
  page += htmlText(text);
  page += "</td>";
}

}  // namespace

std::string htmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The code page's upper half becomes multi-byte UTF-8, whose bytes are
  // all 128 and up: what is left to escape is ASCII either way.
  for (const char c : utf8FromCodePage437(text)) {
    const char* reference = characterReference(c);
    if (reference != nullptr)
      out += reference;
    else if (datafiles::isControlByte(c))
      out += "\xEF\xBF\xBD";  // no character of a page: a parse error at best
    else
      out += c;
  }
  return out;
}

std::string whosonPage(const WhosonSnapshot& snapshot, bool onlineOnly) {
  const std::string heading =
      snapshot.board.empty() ? "Who is online" : "Who is online at " + htmlText(snapshot.board);
  std::string page(styledHead);
  page += "<title>" + heading + "</title>\n</head>\n<body>\n<h1>" + heading + "</h1>\n";
  page += "<p class=\"totals\">" + inUseText(nodesInUse(snapshot.nodes), snapshot.nodes.size()) +
          "</p>\n";
  page += tableHead;
  for (const bulletin::NodeLine& line : listedNodes(snapshot, onlineOnly)) {
    page += "<tr class=\"";
    page += statusKey(line.status);
    page += "\"><td class=\"node\">" + std::to_string(line.node) + "</td>";
    appendCell(page, line.name);
    appendCell(page, line.city);
    appendCell(page, line.state);
    page += "<td class=\"status\">";
    page += statusText(line.status);
    page += "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n<p class=\"as-of\">As of ";
  page += htmlText(timeWithOffsetText(snapshot.taken));
  page += "</p>\n</body>\n</html>\n";
  return page;
}

}  // namespace cli

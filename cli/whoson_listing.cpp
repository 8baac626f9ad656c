#include "cli/whoson_listing.h"

#include "cli/json_output.h"
#include "cli/text_table.h"

namespace cli {

namespace {

struct StatusNames {
  bulletin::NodeStatus status;
  const char* text;
  const char* key;
};

constexpr StatusNames statusNames[] = {
    {bulletin::NodeStatus::Online, "online", "online"},
    {bulletin::NodeStatus::Idle, "waiting for caller", "idle"},
    {bulletin::NodeStatus::Unknown, "unknown", "unknown"},
};

const StatusNames& namesOf(bulletin::NodeStatus status) {
  for (const StatusNames& names : statusNames)
    if (names.status == status) return names;
  // A status without an entry is shown as unknown, so that entry must stay third in the list.
  return statusNames[2];
}

}  // namespace

const char* statusText(bulletin::NodeStatus status) { return namesOf(status).text; }

const char* statusKey(bulletin::NodeStatus status) { return namesOf(status).key; }

void printWhoson(const std::vector<bulletin::NodeLine>& lines, bool json) {
  if (json) {
    JsonListWriter list;
    for (const bulletin::NodeLine& line : lines) {
      list.beginObject();
      list.member("city", jsonText(line.city));
      list.member("name", jsonText(line.name));
      list.member("node", line.node);
      list.member("state", jsonText(line.state));
      list.member("status", std::string(statusText(line.status)));
      list.endObject();
    }
    list.finish();
    return;
  }
  // The status comes last, so that the columns scripts cut stay where they were.
  TextTable table{{"NODE", true}, {"NAME"}, {"CITY"}, {"STATE"}, {"STATUS"}};
  for (const bulletin::NodeLine& line : lines)
    table.row(
        {std::to_string(line.node), line.name, line.city, line.state, statusText(line.status)});
}

}  // namespace cli

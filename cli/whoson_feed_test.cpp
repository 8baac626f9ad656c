#include "cli/whoson_feed.h"

#include <gtest/gtest.h>

#include "cli/listing_time.h"

namespace cli {
namespace {

using bulletin::NodeStatus;

WhosonSnapshot sample() {
  return {"Board",
          {{"Sysop", "Duluth", "MN", 1, NodeStatus::Online},
           {"", "", "", 2, NodeStatus::Idle},
           {"Zed \x81nknown", "", "", 3, NodeStatus::Unknown}},
          1798745182};
}

// The document's shape is what scripts rely on: every member and its type,
// pinned byte for byte, texts in UTF-8.
TEST(WhosonFeedTest, TheDocumentHasItsDocumentedShape) {
  const WhosonSnapshot snapshot = sample();
  const std::string time = rfc3339Text(snapshot.taken);
  EXPECT_EQ(whosonFeed(snapshot, false),
            "{\"nodes\":["
            "{\"city\":\"Duluth\",\"name\":\"Sysop\",\"number\":1,\"state\":\"MN\","
            "\"status\":\"online\"},"
            "{\"city\":\"\",\"name\":\"\",\"number\":2,\"state\":\"\","
            "\"status\":\"waiting for caller\"},"
            "{\"city\":\"\",\"name\":\"Zed \u00fcnknown\",\"number\":3,\"state\":\"\","
            "\"status\":\"unknown\"}],"
            "\"time\":\"" +
                time + "\",\"totals\":{\"in_use\":2,\"nodes\":3}}\n");
}

// Only the nodes in use are listed, and the totals still count every node.
TEST(WhosonFeedTest, OnlineOnlyListsTheNodesInUseAndCountsEveryNode) {
  const std::string feed = whosonFeed(sample(), true);
  EXPECT_EQ(feed.find("\"number\":2"), std::string::npos) << feed;
  EXPECT_NE(feed.find("\"number\":1"), std::string::npos) << feed;
  EXPECT_NE(feed.find("\"number\":3"), std::string::npos) << feed;
  EXPECT_NE(feed.find("\"totals\":{\"in_use\":2,\"nodes\":3}"), std::string::npos) << feed;
}

}  // namespace
}  // namespace cli

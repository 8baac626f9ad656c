#include "cli/listing_time.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

// The offset is told in hours and minutes, either side of UTC, whatever
// the zone's name; both forms carry the same parts.
TEST(ListingTimeTest, TheOffsetFromUtcIsGivenInHoursAndMinutes) {
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 11;
  local.tm_mday = 31;
  local.tm_hour = 19;
  local.tm_min = 26;
  local.tm_sec = 22;
  const struct {
    long offset;
    const char *shown, *feed;
  } cases[] = {
      {0, "2026-12-31 19:26:22 +00:00", "2026-12-31T19:26:22+00:00"},
      {3600, "2026-12-31 19:26:22 +01:00", "2026-12-31T19:26:22+01:00"},
      {-5 * 3600, "2026-12-31 19:26:22 -05:00", "2026-12-31T19:26:22-05:00"},
      {5 * 3600 + 1800, "2026-12-31 19:26:22 +05:30", "2026-12-31T19:26:22+05:30"},
      {-(9 * 3600 + 1800), "2026-12-31 19:26:22 -09:30", "2026-12-31T19:26:22-09:30"},
      {13 * 3600 + 45 * 60, "2026-12-31 19:26:22 +13:45", "2026-12-31T19:26:22+13:45"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(offsetTimeText(local, c.offset, " ", " "), c.shown);
    EXPECT_EQ(offsetTimeText(local, c.offset, "T", ""), c.feed);
  }
}

// The host's own clock and zone: the local time is the one the terminal's
// listing shows, and the offset is whole minutes within a day.
TEST(ListingTimeTest, TheHostsTimeCarriesItsLocalTimeAndAnOffset) {
  const std::time_t now = std::time(nullptr);
  const std::string local = localTimeText(now);
  const std::string shown = timeWithOffsetText(now);
  const std::string feed = rfc3339Text(now);
  ASSERT_EQ(local.size(), 19u);
  ASSERT_EQ(shown.size(), 26u) << shown;
  EXPECT_EQ(shown.substr(0, 19), local);
  EXPECT_EQ(feed.substr(0, 10) + " " + feed.substr(11, 8), local);
  EXPECT_EQ(feed.substr(19), shown.substr(20));
  EXPECT_TRUE(shown[20] == '+' || shown[20] == '-') << shown;
}

}  // namespace
}  // namespace cli

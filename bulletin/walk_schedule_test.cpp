#include "bulletin/walk_schedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace bulletin {
namespace {

using std::chrono::milliseconds;

struct Change {
  int atMs;
  std::uint32_t files;
};

// When the walk is due after changes, in milliseconds from the first.
TEST(WalkScheduleTest, GathersEachFileWithinItsBound) {
  struct Case {
    const char* name;
    std::vector<Change> changes;
    int dueMs;
  };
  const Case cases[] = {
      {"a node's record: after a moment's quiet", {{0, WhosonFile}}, 20},
      {"a burst: quiet after its last change", {{0, WhosonFile}, {15, WhosonFile}}, 35},
      {"no quiet: a tenth of a second after the first",
       {{0, WhosonFile},
        {19, WhosonFile},
        {38, WhosonFile},
        {57, WhosonFile},
        {76, WhosonFile},
        {95, WhosonFile}},
       100},
      {"the configuration as WHOSON.DAT", {{0, ConfigFile}}, 20},
      {"USERS.DAT: a second after its first change", {{0, UsersFile}, {500, UsersFile}}, 1000},
      {"USERS.DAT gathered into a walk WHOSON.DAT calls for",
       {{0, UsersFile}, {300, WhosonFile}},
       320},
      {"both at once", {{0, UsersFile | WhosonFile}}, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WatchTime start{};
    WalkSchedule schedule;
    EXPECT_FALSE(schedule.due());
    std::uint32_t all = 0;
    for (const Change& change : c.changes) {
      schedule.noteChange(change.files, start + milliseconds(change.atMs));
      all |= change.files;
    }
    ASSERT_TRUE(schedule.due());
    EXPECT_EQ(*schedule.due() - start, milliseconds(c.dueMs));
    EXPECT_EQ(schedule.pending(), all);
  }
}

// What changes once the walk has begun is for the next walk, timed afresh.
TEST(WalkScheduleTest, AChangeDuringAWalkIsForTheNext) {
  const WatchTime start{};
  WalkSchedule schedule;
  schedule.noteChange(UsersFile, start);
  schedule.walkBegins();
  EXPECT_FALSE(schedule.due());
  EXPECT_EQ(schedule.pending(), 0u);
  schedule.noteChange(WhosonFile, start + milliseconds(1500));
  ASSERT_TRUE(schedule.due());
  EXPECT_EQ(*schedule.due() - start, milliseconds(1520));
  EXPECT_EQ(schedule.pending(), WhosonFile);
}

}  // namespace
}  // namespace bulletin

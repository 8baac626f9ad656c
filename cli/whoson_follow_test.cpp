#include "cli/whoson_follow.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "cli/listing_time.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace cli {
namespace {

using bulletin::NodeStatus;

// Tells the changes it was given, one per wait without end, and then that it
// can no longer tell; a wait with a time (the gathering) finds nothing more.
class ScriptedWatcher : public sysio::FileWatcher {
 public:
  explicit ScriptedWatcher(int changes) : changes_(changes) {}
  sysio::WatchWait waitForChange(int timeoutMs) override {
    if (timeoutMs >= 0) return sysio::WatchWait::TimedOut;
    if (changes_ == 0) return sysio::WatchWait::Failed;
    --changes_;
    return sysio::WatchWait::Changed;
  }
  std::uint32_t changedFiles() const override { return 1; }  // WHOSON.DAT
  bool notified() const override { return true; }

 private:
  int changes_;
};

WhosonSnapshot snapshot(const char* onNode2, std::time_t taken) {
  return {"Board",
          {{"Sysop", "Duluth", "MN", 1, NodeStatus::Online},
           {onNode2, "", "", 2, *onNode2 == '\0' ? NodeStatus::Idle : NodeStatus::Unknown}},
          taken};
}

class WhosonFollowTest : public ::testing::Test {
 protected:
  // The feed's text, or "" while there is none.
  std::string feed() const {
    return std::filesystem::exists(targets.json) ? testsupport::readText(targets.json) : "";
  }
  bool feedTakenAt(std::time_t taken) const {
    return feed().find(rfc3339Text(taken)) != std::string::npos;
  }
  testsupport::TempDir dir;
  WhosonTargets targets{dir.at("whoson.html"), dir.at("whoson.json"), false};
};

// A change of WHOSON.DAT that lists the same (a message between nodes) writes
// nothing: the files keep the time of the listing they show.
TEST_F(WhosonFollowTest, OnlyAChangedListingIsWrittenAgain) {
  const std::vector<WhosonSnapshot> walks = {snapshot("", 1000), snapshot("", 2000),
                                             snapshot("Caller", 3000)};
  std::size_t walked = 0;
  std::vector<bool> feedAsFirst;  // before each walk after the first
  ChangeWait changes(std::make_unique<ScriptedWatcher>(2));
  followChanges(changes, targets, [&] {
    if (walked > 0) feedAsFirst.push_back(feedTakenAt(1000));
    return walks.at(walked++);
  });
  EXPECT_EQ(walked, 3u);
  EXPECT_EQ(feedAsFirst, (std::vector<bool>{true, true}));
  EXPECT_TRUE(feedTakenAt(3000)) << feed();
  EXPECT_NE(feed().find("\"Caller\""), std::string::npos);
  EXPECT_NE(testsupport::readText(targets.html).find("Caller"), std::string::npos);
}

// A target that could not be written is written at the next change, even
// one that lists the same.
TEST_F(WhosonFollowTest, ATargetNotWrittenIsTriedAgainAtTheNextChange) {
  targets.json = dir.at("later/whoson.json");
  std::size_t walked = 0;
  ChangeWait changes(std::make_unique<ScriptedWatcher>(1));
  followChanges(changes, targets, [&] {
    if (walked == 1) std::filesystem::create_directory(dir.at("later"));
    return snapshot("", 1000 + static_cast<std::time_t>(walked++));
  });
  EXPECT_TRUE(feedTakenAt(1001)) << feed();
}

}  // namespace
}  // namespace cli

// whoson --html and --json-file: the page and the feed, each replaced whole,
// one snapshot for both, or on standard output for "-".

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "cli/end_to_end_fixture.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::set<std::string> keysOf(const json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

class WhosonTargetsTest : public BbsdataTest {
 protected:
  WhosonTargetsTest() { writeSystem(testsupport::demoSystem("")); }
};

// The feed's shape is promised to the scripts that poll it; its nodes are the
// listing's nodes.
TEST_F(WhosonTargetsTest, ThePageAndTheFeedAreWrittenInOneGo) {
  const Outcome r =
      onSystem({"whoson", "--html", at("whoson.html"), "--json-file", at("whoson.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(testsupport::readText(at("whoson.html")).rfind("<!DOCTYPE html>", 0), 0u);

  const json feed = json::parse(testsupport::readText(at("whoson.json")));
  EXPECT_EQ(keysOf(feed), (std::set<std::string>{"nodes", "time", "totals"}));
  EXPECT_TRUE(std::regex_match(feed["time"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
      << feed["time"];
  EXPECT_EQ(feed["totals"], (json{{"in_use", 5}, {"nodes", 7}}));
  const json listing = json::parse(onSystem({"--json", "whoson"}).out);
  ASSERT_EQ(feed["nodes"].size(), listing.size());
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const json& node = feed["nodes"][i];
    EXPECT_EQ(keysOf(node), (std::set<std::string>{"city", "name", "number", "state", "status"}));
    EXPECT_EQ(node["number"], listing[i]["node"]);
    for (const char* text : {"city", "name", "state", "status"}) {
      EXPECT_TRUE(node[text].is_string());
      EXPECT_EQ(node[text], listing[i][text]);
    }
  }
  EXPECT_EQ(feed["nodes"][1]["status"], "waiting for caller");
}

// "-" is standard output, never a file of that name.
TEST_F(WhosonTargetsTest, ADashIsStandardOutput) {
  const Outcome page = onSystem({"whoson", "--html", "-"});
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.out.rfind("<!DOCTYPE html>", 0), 0u) << page.out;
  EXPECT_NE(page.out.find("Maria Lopez"), std::string::npos);
  const Outcome feed = onSystem({"whoson", "--json-file", "-", "--html", at("whoson.html")});
  ASSERT_EQ(feed.status, 0) << feed.err;
  EXPECT_EQ(json::parse(feed.out)["totals"]["nodes"], 7);
  EXPECT_TRUE(fs::exists(at("whoson.html")));
  EXPECT_FALSE(fs::exists(at("-")));
}

TEST_F(WhosonTargetsTest, OnlineOnlyListsTheNodesInUse) {
  const Outcome feed = onSystem({"whoson", "--online-only", "--json-file", "-"});
  ASSERT_EQ(feed.status, 0) << feed.err;
  const json doc = json::parse(feed.out);
  std::vector<int> numbers;
  for (const json& node : doc["nodes"]) numbers.push_back(node["number"]);
  EXPECT_EQ(numbers, (std::vector<int>{1, 3, 4, 6, 7}));
  EXPECT_EQ(doc["totals"]["nodes"], 7);
  const Outcome listed = onSystem({"whoson", "--online-only"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(linesOf(listed.out).size(), 5u) << listed.out;
  EXPECT_EQ(listed.out.find("waiting for caller"), std::string::npos) << listed.out;
}

TEST_F(WhosonTargetsTest, WhatCannotGoTogetherIsAUsageError) {
  const std::vector<std::vector<std::string>> commands = {
      {"whoson", "--follow"},
      {"whoson", "--html", "-", "--json-file", "-"},
      {"--json", "whoson", "--json-file", "feed.json"},
      {"whoson", "--watch", "--json-file", "feed.json"},
      {"whoson", "--watch", "--follow"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command.back());
    const Outcome r = onSystem(command);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(at("feed.json")));
}

// A target that cannot be written is reported; the other is written all the same.
TEST_F(WhosonTargetsTest, ATargetThatCannotBeWrittenLeavesTheOther) {
  const Outcome r =
      onSystem({"whoson", "--json-file", at("nowhere/whoson.json"), "--html", at("whoson.html")});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("nowhere/whoson.json: cannot be written"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(at("whoson.html")));
}

// The message names the target once, as the host spells it, both where it
// says what became of the page and in the failed step.
TEST_F(WhosonTargetsTest, ARefusedTargetIsNamedAsTheHostSpellsIt) {
  fs::create_directories(at("data/page.html"));
  const Outcome r = onSystem({"whoson", "--html", "DATA\\PAGE.HTML"});
  EXPECT_EQ(r.status, 3);
  const std::string found = testsupport::hostHas(testsupport::HostNeed::DosPathMapping)
                                ? "data/page.html"
                                : "DATA\\PAGE.HTML";
  EXPECT_EQ(r.err, "bbsdata: " + found + ": cannot be written (cannot create " + found +
                       ": Is a directory)\n");
}

}  // namespace
}  // namespace cli::test

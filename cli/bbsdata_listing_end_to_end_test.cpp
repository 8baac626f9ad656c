// The JSON listings are written as their records are read, so that their
// memory does not grow with the files; their bytes must stay those of the
// whole document built and dumped at once: one line, each object's keys in
// the order the document keeps them, texts escaped as the JSON library
// escapes them, then a line end.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/end_to_end_fixture.h"

namespace cli::test {

namespace {

using nlohmann::json;

// Texts that JSON must escape or that need translating from the code page,
// and fields filled to their width, where no NUL ends the text.
testsupport::SampleSystem awkwardSystem() {
  testsupport::SampleSystem s;
  s.users = {
      {"Quote \" and \\ back", "tab\there", "bell\x07 esc\x1b del\x7f", "\x01\x1f", 7},
      {std::string(61, 'R'), "Jos\x82 M\x81ller", std::string(31, 'C'), "", 4294967295u},
      {"", "", "", "", 0},
      {"Plain Name", "C:\\BBS", "K\x94ln \xe1\xdb", "NRW", 12},
  };
  s.nodes = {"QUOTE \" AND \\ BACK", "Nobody Here", "\x1b[2J",
             std::string(61, 'r'),   "plain name",  ""};
  return s;
}

// The documents as the listings built them before they streamed.
json usersDocument() {
  const std::string r61(61, 'R'), c31(31, 'C');
  return json::array({
      {{"user", 1},
       {"realName", "Quote \" and \\ back"},
       {"alias", "tab\there"},
       {"city", "bell\x07 esc\x1b del\x7f"},
       {"state", "\x01\x1f"},
       {"activityCount", 7}},
      {{"user", 2},
       {"realName", r61},
       {"alias", "Jos\u00e9 M\u00fcller"},
       {"city", c31},
       {"state", ""},
       {"activityCount", 4294967295u}},
      {{"user", 3},
       {"realName", ""},
       {"alias", ""},
       {"city", ""},
       {"state", ""},
       {"activityCount", 0}},
      {{"user", 4},
       {"realName", "Plain Name"},
       {"alias", "C:\\BBS"},
       {"city", "K\u00f6ln \u00df\u2588"},
       {"state", "NRW"},
       {"activityCount", 12}},
  });
}

json nodesDocument() {
  return json::array({
      {{"node", 1}, {"userName", "QUOTE \" AND \\ BACK"}, {"unreadBytes", 0}},
      {{"node", 2}, {"userName", "Nobody Here"}, {"unreadBytes", 0}},
      {{"node", 3}, {"userName", "\x1b[2J"}, {"unreadBytes", 0}},
      {{"node", 4}, {"userName", std::string(61, 'r')}, {"unreadBytes", 0}},
      {{"node", 5}, {"userName", "plain name"}, {"unreadBytes", 0}},
      {{"node", 6}, {"userName", ""}, {"unreadBytes", 0}},
  });
}

json whosonDocument() {
  return json::array({
      {{"node", 1},
       {"name", "Quote \" and \\ back"},
       {"city", "bell\x07 esc\x1b del\x7f"},
       {"state", "\x01\x1f"},
       {"status", "online"}},
      {{"node", 2}, {"name", "Nobody Here"}, {"city", ""}, {"state", ""}, {"status", "unknown"}},
      {{"node", 3}, {"name", "\x1b[2J"}, {"city", ""}, {"state", ""}, {"status", "unknown"}},
      {{"node", 4},
       {"name", std::string(61, 'R')},
       {"city", std::string(31, 'C')},
       {"state", ""},
       {"status", "online"}},
      {{"node", 5},
       {"name", "Plain Name"},
       {"city", "K\u00f6ln \u00df\u2588"},
       {"state", "NRW"},
       {"status", "online"}},
      {{"node", 6}, {"name", ""}, {"city", ""}, {"state", ""}, {"status", "waiting for caller"}},
  });
}

// The library's own text of the document, but with DEL written as \u007f,
// the one byte bbsdata escapes beyond the library so that no terminal gets it.
std::string dumpedForTerminals(const json& document) {
  std::string text;
  for (const char c : document.dump()) {
    if (c == '\x7f')
      text += "\\u007f";
    else
      text += c;
  }
  return text + "\n";
}

TEST_F(BbsdataTest, JsonListingsAreTheWholeDocumentByteForByte) {
  writeSystem(awkwardSystem());
  const struct {
    const char* command;
    json expected;
  } cases[] = {
      {"users", usersDocument()},
      {"nodes", nodesDocument()},
      {"whoson", whosonDocument()},
  };
  for (const auto& c : cases) {
    const Outcome r = onSystem({"--json", c.command});
    ASSERT_EQ(r.status, 0) << c.command << ": " << r.err;
    EXPECT_EQ(r.out, dumpedForTerminals(c.expected)) << c.command;
    EXPECT_EQ(json::parse(r.out), c.expected) << c.command;
  }
}

TEST_F(BbsdataTest, JsonListingsOfEmptyFilesAreEmptyArrays) {
  writeSystem({});
  for (const char* command : {"users", "nodes", "whoson"}) {
    const Outcome r = onSystem({"--json", command});
    ASSERT_EQ(r.status, 0) << command << ": " << r.err;
    EXPECT_EQ(r.out, "[]\n") << command;
  }
}

}  // namespace

}  // namespace cli::test

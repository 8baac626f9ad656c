// Names and texts typed on the command line reach the data files in code
// page 437, as the nodes store and hash them: a name a listing shows is
// found when it is given back, what the code page cannot hold is refused
// with nothing changed, and --raw or a locale that is not UTF-8 takes the
// bytes as given.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/end_to_end_fixture.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* utf8 = "C.UTF-8";

// The second field of each line of a piped listing.
std::vector<std::string> secondFields(const std::string& listing) {
  std::vector<std::string> fields;
  for (const std::string& line : linesOf(listing)) {
    const std::size_t first = line.find('\t');
    const std::size_t second = line.find('\t', first + 1);
    fields.push_back(line.substr(first + 1, second - first - 1));
  }
  return fields;
}

class ArgumentTextTest : public BbsdataTest {
 protected:
  void SetUp() override {
    testsupport::SampleSystem s = testsupport::completeDemoSystem("");
    s.users.push_back({"J\x94rg Adams", "", "Portland", "OR"});  // "Jörg Adams", user 7
    s.pending.resize(s.users.size() * static_cast<std::size_t>(s.conferences), 0);
    writeSystem(s);
  }

  // Every file of MWORK with its bytes.
  std::map<std::string, testsupport::Bytes> mwork() const {
    std::map<std::string, testsupport::Bytes> files;
    for (const auto& entry : fs::directory_iterator(systemFile("MWORK")))
      files[entry.path().filename().string()] = testsupport::readBytes(entry.path().string());
    return files;
  }
};

TEST_F(ArgumentTextTest, TheReadmesTextsReachTheFilesInTheCodePage) {
  const Outcome sent = inLocale(utf8, {"send", "3",
                                       "Gr\xC3\xBC\xC3\x9F"
                                       "e vom Sysop"});
  ASSERT_EQ(sent.status, 0) << sent.err;
  const json ring = json::parse(onSystem({"--json", "peek", "3"}).out);
  EXPECT_EQ(ring["text"],
            "Chat later? -- MariaGr\xC3\xBC\xC3\x9F"
            "e vom Sysop");
  const Outcome found = inLocale(utf8, {"lookup", "J\xC3\xB6rg Adams"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "7\n");
}

// Every byte from 128 up, in a name as the users listing shows it in a UTF-8
// locale, finds its user when given back to lookup; elsewhere the bytes the
// listing shows as they are (160 up: 128 to 159 are escaped there, as a
// terminal would take them for controls) do too.
TEST_F(ArgumentTextTest, EveryUpperHalfByteOfAListedNameFindsItsUser) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::LocaleVariables);
  testsupport::SampleSystem s;
  for (int b = 128; b < 256; ++b)
    s.users.push_back({"N" + std::string(1, static_cast<char>(b)) + "x", "", "", ""});
  s.nameIndexes = true;
  writeSystem(s);
  for (const char* locale : {utf8, "C"}) {
    SCOPED_TRACE(locale);
    const std::vector<std::string> names = secondFields(inLocale(locale, {"users"}).out);
    ASSERT_EQ(names.size(), 128u);
    const std::size_t first = locale == std::string(utf8) ? 1 : 160 - 127;
    for (std::size_t u = first; u <= names.size(); ++u) {
      const Outcome r = inLocale(locale, {"lookup", names[u - 1]});
      EXPECT_EQ(r.out, std::to_string(u) + "\n") << "byte " << u + 127 << ": " << r.err;
    }
  }
}

// Each command that stores or compares a name takes it in the code page: the
// bytes it stored are found by their code page form, given as bytes.
TEST_F(ArgumentTextTest, EveryCommandTakingANameUsesTheCodePage) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::LocaleVariables);
  const std::string typed = "J\xC3\xBCrgen M\xC3\xBCller";  // "Jürgen Müller"
  const std::string stored = "J\x81rgen M\x81ller";
  const auto findsUser = [&](const std::string& name) {
    return inLocale("C", {"index", "find", name}).out.rfind("4\t", 0) == 0;
  };
  ASSERT_EQ(inLocale(utf8, {"index", "add", "J\xC3\xB6rg", "4"}).status, 0);
  EXPECT_TRUE(findsUser("J\x94rg"));
  ASSERT_EQ(inLocale(utf8, {"index", "rename", "J\xC3\xB6rg", typed}).status, 0);
  EXPECT_TRUE(findsUser(stored));
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"lookup", typed},
                                             {"index", "find", typed},
                                             {"pending", "show", typed, "2"},
                                             {"pending", "add", typed, "2", "1"},
                                             {"stamp", typed, "John Smith", "1"},
                                             {"stamp", "John Smith", typed, "1"}}) {
    const Outcome r = inLocale(utf8, args);
    EXPECT_EQ(r.status, 0) << args[0] << " " << args[1] << ": " << r.err;
  }
  EXPECT_EQ(inLocale(utf8, {"pending", "show", typed, "2"}).out, "1\n");
  ASSERT_EQ(inLocale(utf8, {"index", "remove", typed}).status, 0);
  EXPECT_FALSE(findsUser(stored));
  // A message names the name as it was typed.
  const Outcome gone = inLocale(utf8, {"lookup", typed});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "bbsdata: " + typed + ": not in USERS.IDX or ALIAS.IDX\n");
}

TEST_F(ArgumentTextTest, WhatTheCodePageCannotHoldIsRefusedAndChangesNothing) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::LocaleVariables);
  const std::string check = "ok \xE2\x9C\x93";  // U+2713 at byte 3
  const auto before = mwork();
  struct Case {
    std::vector<std::string> args;
    std::string label;
  };
  const Case cases[] = {
      {{"lookup", check}, "NAME"},
      {{"index", "add", check, "4"}, "NAME"},
      {{"index", "rename", "John Smith", check}, "NEW"},
      {{"index", "remove", check}, "NAME"},
      {{"pending", "add", check, "2", "1"}, "NAME"},
      {{"stamp", "John Smith", check, "1"}, "SECOND"},
      {{"send", "3", check}, "TEXT"},
  };
  for (const Case& c : cases) {
    const Outcome r = inLocale(utf8, c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.err, "bbsdata: " + c.label +
                         " holds U+2713 at byte 3, which code page 437 lacks; nothing was changed "
                         "(--raw takes the bytes as given)\n");
  }
  EXPECT_TRUE(mwork() == before) << "a refused name changed a file";
}

// A name is measured once stored: sixty characters of the code page are a
// name, though their UTF-8 is longer.
TEST_F(ArgumentTextTest, ANameIsMeasuredInTheCodePage) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::LocaleVariables);
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "\xC3\xBC";  // ü, one byte stored
  const Outcome added = inLocale(utf8, {"index", "add", sixty, "4"});
  EXPECT_EQ(added.status, 0) << added.err;
  const Outcome longer = inLocale(utf8, {"index", "add", sixty + "x", "4"});
  EXPECT_EQ(longer.status, 2);
  EXPECT_EQ(longer.err, "bbsdata: NAME: the name is longer than 60 characters\n");
}

TEST_F(ArgumentTextTest, RawOrAnotherLocaleTakesTheBytesAsGiven) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::LocaleVariables);
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ByteArguments);
  ASSERT_EQ(inLocale(utf8, {"--raw", "index", "add", "R\x94sti", "4"}).status, 0);
  ASSERT_EQ(inLocale("C", {"index", "add", "Z\x81rich", "5"}).status, 0);
  EXPECT_EQ(inLocale(utf8, {"lookup", "R\xC3\xB6sti"}).out, "4\n");
  EXPECT_EQ(inLocale(utf8, {"lookup", "Z\xC3\xBCrich"}).out, "5\n");
  // Given raw, UTF-8 is stored as its bytes, as a DOS node would show them.
  ASSERT_EQ(inLocale(utf8, {"index", "add", "--raw", "K\xC3\xA4se", "6"}).status, 0);
  EXPECT_EQ(inLocale("C", {"lookup", "K\xC3\xA4se"}).out, "6\n");
}

}  // namespace
}  // namespace cli::test

// bbsdata's name index and counter commands against generated systems:
// lookup, index find|add|rename|check, pending add|add-all, stamp.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/end_to_end_fixture.h"
#include "datafiles/conf_user_record.h"
#include "datafiles/index_entry.h"
#include "datafiles/name_index.h"
#include "datafiles/user_record.h"
#include "testsupport/file_bytes.h"

namespace cli::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::Bytes;

constexpr int conferences = 3;

class IndexCommandsTest : public BbsdataTest {
 protected:
  IndexCommandsTest() { writeSystem(testsupport::demoSystem("")); }

  void addAllRealNames() const {
    const auto& users = testsupport::demoSystem("").users;
    for (std::size_t u = 0; u < users.size(); ++u)
      ASSERT_EQ(onSystem({"index", "add", users[u].realName, std::to_string(u + 1)}).status, 0);
  }
  // MCONF.DAT with three conferences and a USERS.SPM record for each of
  // `users` users in each.
  void writeCounterFiles(std::size_t users) const {
    testsupport::writeBytes(systemFile("MWORK/MCONF.DAT"), Bytes(conferences * 1024, 0));
    testsupport::writeBytes(systemFile("MWORK/USERS.SPM"),
                            Bytes(users * conferences * datafiles::ConfUserRecord::size, 0));
  }
  // An entry in the name's home slot of USERS.IDX, written past the checks
  // of index add (for a user beyond USERS.DAT, as another program might
  // leave one).
  void writeEntryAtHome(const char* name, std::uint16_t user) const {
    Bytes index = testsupport::readBytes(systemFile("MWORK/USERS.IDX"));
    namespace E = datafiles::IndexEntry;
    const std::int32_t slot = datafiles::homeSlot(datafiles::nameHash(name));
    index.resize(std::max(index.size(), static_cast<std::size_t>(slot) * E::size), 0);
    std::uint8_t* entry = index.data() + static_cast<std::size_t>(slot - 1) * E::size;
    datafiles::setText(entry, E::indexName, name);
    datafiles::setU16(entry, E::indexUser, user);
    testsupport::writeBytes(systemFile("MWORK/USERS.IDX"), index);
  }
  std::int16_t pending(int user, int conference) const {
    const Bytes spm = testsupport::readBytes(systemFile("MWORK/USERS.SPM"));
    const std::size_t r = conferences * (user - 1) + conference;
    return static_cast<std::int16_t>(
        datafiles::getU16(spm.data() + (r - 1) * datafiles::ConfUserRecord::size,
                          datafiles::ConfUserRecord::pendingCount));
  }
};

TEST_F(IndexCommandsTest, LookupTriesUserNamesThenAliases) {
  ASSERT_EQ(onSystem({"index", "add", "John Smith", "2"}).status, 0);
  ASSERT_EQ(onSystem({"index", "add", "--alias", "Smitty", "2"}).status, 0);
  // The same name goes to user 1 in one index and user 3 in the other, so the answer reveals which
  // index was asked first. It is nobody's name in the user file: index add checks the user number,
  // not whether the name fits.
  ASSERT_EQ(onSystem({"index", "add", "Shared", "1"}).status, 0);
  ASSERT_EQ(onSystem({"index", "add", "--alias", "Shared", "3"}).status, 0);

  EXPECT_EQ(onSystem({"lookup", "JOHN SMITH"}).out, "2\n");
  EXPECT_EQ(onSystem({"lookup", "smitty"}).out, "2\n");
  EXPECT_EQ(onSystem({"lookup", "Shared"}).out, "1\n");  // USERS.IDX first

  const Outcome j = onSystem({"--json", "lookup", "smitty"});
  ASSERT_EQ(j.status, 0) << j.err;
  // The JSON repeats the name as asked, unlike index find, which gives the stored spelling.
  EXPECT_EQ(json::parse(j.out), json({{"name", "smitty"}, {"user", 2}}));

  // Both index files exist by now, so this failure is about the name and not about a missing file.
  const Outcome absent = onSystem({"lookup", "Nobody Here"});
  EXPECT_EQ(absent.status, 1);
  EXPECT_EQ(absent.out, "");
  EXPECT_NE(absent.err.find("Nobody Here: not in USERS.IDX or ALIAS.IDX"), std::string::npos)
      << absent.err;
}

TEST_F(IndexCommandsTest, FindAddAndRename) {
  ASSERT_EQ(onSystem({"index", "add", "John Smith", "2"}).status, 0);
  const Outcome found = onSystem({"index", "find", "john smith"});
  ASSERT_EQ(found.status, 0) << found.err;
  const std::int32_t home = datafiles::homeSlot(datafiles::nameHash("John Smith"));
  EXPECT_EQ(found.out, "2\t" + std::to_string(home) + "\tJohn Smith\n");

  const json doc = json::parse(onSystem({"index", "find", "john smith", "--json"}).out);
  EXPECT_EQ(doc["slot"], home);
  EXPECT_EQ(doc["user"], 2);
  EXPECT_EQ(doc["name"], "John Smith");  // as stored, not as asked
  EXPECT_EQ(doc["index"], "USERS.IDX");

  const Outcome again = onSystem({"index", "add", "JOHN SMITH", "2"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("already in USERS.IDX"), std::string::npos) << again.err;

  const Outcome beyond = onSystem({"index", "add", "Someone", "7"});
  EXPECT_EQ(beyond.status, 1);
  EXPECT_NE(beyond.err.find("user 7 is beyond"), std::string::npos) << beyond.err;
  EXPECT_EQ(onSystem({"index", "find", "Someone"}).status, 1);

  ASSERT_EQ(onSystem({"index", "rename", "John Smith", "Johnny Smith"}).status, 0);
  EXPECT_EQ(onSystem({"index", "find", "John Smith"}).status, 1);
  EXPECT_EQ(onSystem({"lookup", "Johnny Smith"}).out, "2\n");
  const Outcome gone = onSystem({"index", "rename", "John Smith", "Other"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.err.find("John Smith: not in USERS.IDX"), std::string::npos) << gone.err;

  // The alias index is a file of its own, and not there yet.
  EXPECT_EQ(onSystem({"index", "find", "--alias", "Johnny Smith"}).status, 3);
}

// A name placed after another of the same home slot must still be found
// once the first is removed: the removal moves it up into the hole.
TEST_F(IndexCommandsTest, RemoveKeepsANameFurtherAlongTheRunFindable) {
  const std::int32_t home = datafiles::homeSlot(datafiles::nameHash("John Smith"));
  std::string sameHome;
  for (int k = 0; sameHome.empty(); ++k)
    if (const std::string n = "Caller " + std::to_string(k);
        datafiles::homeSlot(datafiles::nameHash(n.c_str())) == home)
      sameHome = n;
  ASSERT_EQ(onSystem({"index", "add", "John Smith", "2"}).status, 0);
  ASSERT_EQ(onSystem({"index", "add", sameHome, "3"}).status, 0);
  ASSERT_EQ(onSystem({"index", "add", "--alias", "John Smith", "4"}).status, 0);

  const Outcome removed = onSystem({"index", "remove", "JOHN SMITH"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(onSystem({"index", "find", "John Smith"}).status, 1);
  EXPECT_EQ(onSystem({"index", "find", sameHome}).out,
            "3\t" + std::to_string(home) + "\t" + sameHome + "\n");
  EXPECT_EQ(onSystem({"lookup", "John Smith"}).out, "4\n");  // the alias stays

  const Outcome again = onSystem({"index", "remove", "John Smith"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("John Smith: not in USERS.IDX"), std::string::npos) << again.err;
  ASSERT_EQ(onSystem({"index", "remove", "--alias", "John Smith"}).status, 0);
  EXPECT_EQ(onSystem({"lookup", "John Smith"}).status, 1);
}

TEST_F(IndexCommandsTest, NamesAndNumbersThatCannotBeRightAreUsageErrors) {
  // The limit is 60 characters, so 61 is the shortest name that must be refused.
  const std::string longName(61, 'n');
  const std::string longest(60, 'n');
  // Besides names, these cover the number ranges: users and conferences start at 1, 65535 is no
  // valid user, and 40000 is more than the 32767 a signed 16-bit count can hold. Trailing letters,
  // as in 1x, spoil a number too.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"lookup", longName},
           {"lookup", ""},
           {"index", "find", longName},
           {"index", "add", longName, "1"},
           {"index", "add", "Name", "0"},
           {"index", "add", "Name", "65535"},
           {"index", "add", "Name", "two"},
           {"index", "rename", "John Smith", longName},
           {"index", "remove", longName},
           {"index", "remove"},
           {"index"},
           {"pending", "add", longName, "1", "1"},
           {"pending", "add", "John Smith", "0", "1"},
           {"pending", "add", "John Smith", "1", "40000"},
           {"pending", "add", "John Smith", "1", "1x"},
           {"pending", "add-all", "1"},
           {"pending", "show", "John Smith"},
           {"pending", "show", "John Smith", "0"},
           {"stamp", "John Smith", longName, "1"},
       }) {
    // Status 2 marks a command line that is wrong in itself; status 1 is left for requests the
    // data cannot satisfy.
    const Outcome r = onSystem(args);
    EXPECT_EQ(r.status, 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
    EXPECT_FALSE(r.err.empty());
  }
  // Sixty characters are a name: looked for, and not found.
  EXPECT_EQ(onSystem({"index", "add", "Ken", "4"}).status, 0);
  // Status 1 instead of 2 shows that the name passed the length check.
  EXPECT_EQ(onSystem({"lookup", longest}).status, 1);
}

TEST_F(IndexCommandsTest, ReadingAMissingIndexCreatesNothing) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"lookup", "Sysop"},
                                             {"index", "find", "Sysop"},
                                             {"index", "check"},
                                             {"index", "remove", "Sysop"}}) {
    const Outcome r = onSystem(args);
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("USERS.IDX: no such file"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(systemFile("MWORK/USERS.IDX")));
  EXPECT_FALSE(fs::exists(systemFile("MWORK/ALIAS.IDX")));
}

TEST_F(IndexCommandsTest, CheckIsSilentOnSoundIndexes) {
  addAllRealNames();
  for (const auto& [alias, user] :
       std::vector<std::pair<std::string, std::string>>{{"The Operator", "1"},
                                                        {"Smitty", "2"},
                                                        {"Nightowl", "3"},
                                                        {"Countess", "5"},
                                                        {"Wanderer", "6"}})
    ASSERT_EQ(onSystem({"index", "add", "--alias", alias, user}).status, 0);
  const Outcome r = onSystem({"index", "check"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "") << "no progress where standard error is no terminal";
  EXPECT_EQ(onSystem({"index", "check", "--json"}).out, "[]\n");
}

TEST_F(IndexCommandsTest, CheckReportsUnfoundUsersAndEntriesNamingOthers) {
  // Ken Adams (user 4) is entered as user 2, John Smith; no alias is entered.
  for (const auto& [name, user] :
       std::vector<std::pair<std::string, std::string>>{{"Sysop", "1"},
                                                        {"John Smith", "2"},
                                                        {"Maria Lopez", "3"},
                                                        {"Ken Adams", "2"},
                                                        {"Ada Byron", "5"},
                                                        {"Tom Baker", "6"}})
    ASSERT_EQ(onSystem({"index", "add", name, user}).status, 0);
  writeEntryAtHome("Ghost", 50);
  const Bytes before = testsupport::readBytes(systemFile("MWORK/USERS.IDX"));

  const Outcome r = onSystem({"index", "check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("USERS.IDX: user 4 Ken Adams: finds user 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("user 2's real name is John Smith"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Ghost: user 50 is beyond USERS.DAT"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ALIAS.IDX: user 2 Smitty: not found"), std::string::npos) << r.out;

  const Outcome j = onSystem({"index", "check", "--json"});
  EXPECT_EQ(j.status, 1);
  std::map<std::string, int> kinds;
  for (const json& problem : json::parse(j.out)) ++kinds[problem["problem"].get<std::string>()];
  EXPECT_EQ(kinds["findsOtherUser"], 1);
  EXPECT_EQ(kinds["otherName"], 1);
  EXPECT_EQ(kinds["noSuchUser"], 1);
  EXPECT_EQ(kinds["notFound"], 5);  // the five aliases; Ken Adams has none
  EXPECT_EQ(testsupport::readBytes(systemFile("MWORK/USERS.IDX")), before);  // read-only
}

TEST_F(IndexCommandsTest, RebuildMakesBothIndexesFromTheUsersAndSaysWhatChanged) {
  // A wrong entry (Ken Adams as user 2), one for nobody, and no aliases.
  for (const auto& [name, user] : std::vector<std::pair<std::string, std::string>>{
           {"Sysop", "1"}, {"John Smith", "2"}, {"Ken Adams", "2"}, {"Tom Baker", "6"}})
    ASSERT_EQ(onSystem({"index", "add", name, user}).status, 0);
  writeEntryAtHome("Ghost", 50);

  const Outcome r = onSystem({"index", "rebuild"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* line :
       {"USERS.IDX: added Maria Lopez (user 3)\n", "USERS.IDX: added Ken Adams (user 4)\n",
        "USERS.IDX: removed Ken Adams (user 2)\n", "USERS.IDX: removed Ghost (user 50)\n",
        "USERS.IDX: 6 names, 3 added, 2 removed\n", "ALIAS.IDX: added Smitty (user 2)\n",
        // Ken Adams has no alias: five names, not six.
        "ALIAS.IDX: 5 names, 5 added, 0 removed\n"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  EXPECT_EQ(onSystem({"index", "check"}).status, 0);

  // The entries lie where adding each user in turn puts them, in a whole table.
  const testsupport::TempDir added;
  testsupport::SampleSystem indexed = testsupport::demoSystem("");
  indexed.nameIndexes = true;
  testsupport::writeSampleSystem(indexed, added.str(), "");
  for (const char* file : {"MWORK/USERS.IDX", "MWORK/ALIAS.IDX"}) {
    Bytes rebuilt = testsupport::readBytes(systemFile(file));
    EXPECT_EQ(rebuilt.size(), 65521u * datafiles::IndexEntry::size) << file;
    const Bytes expected = testsupport::readBytes(added.at(file));
    ASSERT_LE(expected.size(), rebuilt.size());
    EXPECT_TRUE(std::all_of(rebuilt.begin() + static_cast<std::ptrdiff_t>(expected.size()),
                            rebuilt.end(), [](std::uint8_t b) { return b == 0; }));
    rebuilt.resize(expected.size());
    EXPECT_EQ(rebuilt, expected) << file;
  }

  const Outcome again = onSystem({"--json", "index", "rebuild"});
  ASSERT_EQ(again.status, 0) << again.err;
  const json doc = json::parse(again.out);
  ASSERT_EQ(doc.size(), 2u);
  EXPECT_EQ(doc[0], json({{"index", "USERS.IDX"},
                          {"names", 6},
                          {"added", json::array()},
                          {"removed", json::array()},
                          {"addedCount", 0},
                          {"removedCount", 0}}));
  EXPECT_EQ(doc[1]["names"], 5);
}

// On a full index the lists run to 131,047 lines; --quiet keeps the two
// summaries, in JSON the counts without the lists.
TEST_F(IndexCommandsTest, QuietRebuildPrintsOnlyTheSummaries) {
  for (const auto& [name, user] :
       std::vector<std::pair<std::string, std::string>>{{"Sysop", "1"}, {"Ken Adams", "2"}})
    ASSERT_EQ(onSystem({"index", "add", name, user}).status, 0);
  const Outcome r = onSystem({"index", "rebuild", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "USERS.IDX: 6 names, 5 added, 1 removed\n"
            "ALIAS.IDX: 5 names, 5 added, 0 removed\n");
  EXPECT_EQ(r.err, "") << "no progress where standard error is no terminal";

  const Outcome j = onSystem({"--json", "index", "rebuild", "--quiet"});
  ASSERT_EQ(j.status, 0) << j.err;
  EXPECT_EQ(json::parse(j.out),
            json::parse(R"([{"index": "USERS.IDX", "names": 6, "addedCount": 0, "removedCount": 0},
                            {"index": "ALIAS.IDX", "names": 5, "addedCount": 0, "removedCount": 0}])"));
}

TEST_F(IndexCommandsTest, RebuildWithoutUsersChangesNothing) {
  fs::remove(systemFile("MWORK/USERS.DAT"));
  const Outcome r = onSystem({"index", "rebuild"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("USERS.DAT: no such file"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(systemFile("MWORK/USERS.IDX")));
}

TEST_F(IndexCommandsTest, PendingAddClampsAtZeroAndRefusesUnknownUsersAndConferences) {
  addAllRealNames();
  ASSERT_EQ(onSystem({"index", "add", "--alias", "Smitty", "2"}).status, 0);
  writeCounterFiles(6);

  // The alias leads to user 2, so the real name used further down must show the same counter.
  ASSERT_EQ(onSystem({"pending", "add", "Smitty", "2", "5"}).status, 0);
  EXPECT_EQ(pending(2, 2), 5);
  EXPECT_EQ(onSystem({"pending", "show", "john smith", "2"}).out, "5\n");
  EXPECT_EQ(onSystem({"pending", "show", "Smitty", "1"}).out, "0\n");
  EXPECT_EQ(json::parse(onSystem({"--json", "pending", "show", "Smitty", "2"}).out),
            json({{"name", "Smitty"}, {"user", 2}, {"conference", 2}, {"pending", 5}}));
  // 5 - 7 would be -2; the count stops at 0, and the command still succeeds.
  const Outcome down = onSystem({"pending", "add", "John Smith", "2", "-7"});
  EXPECT_EQ(down.status, 0) << down.err;
  EXPECT_EQ(pending(2, 2), 0);

  const Bytes before = testsupport::readBytes(systemFile("MWORK/USERS.SPM"));
  // Without the range check this would silently hit someone else: 3 * (2 - 1) + 4 is record 7,
  // which belongs to user 3 in conference 1.
  const Outcome conference = onSystem({"pending", "add", "John Smith", "4", "1"});
  EXPECT_EQ(conference.status, 1);
  EXPECT_NE(conference.err.find("conference 4 is beyond"), std::string::npos) << conference.err;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"pending", "add", "Nobody", "1", "1"}, {"pending", "show", "Nobody", "1"}}) {
    const Outcome unknown = onSystem(args);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("Nobody: not in"), std::string::npos) << unknown.err;
  }
  const Outcome beyond = onSystem({"pending", "show", "John Smith", "4"});
  EXPECT_EQ(beyond.status, 1);
  EXPECT_NE(beyond.err.find("conference 4 is beyond"), std::string::npos) << beyond.err;
  // One comparison at the end covers the refused adds as well as the two reads.
  EXPECT_EQ(testsupport::readBytes(systemFile("MWORK/USERS.SPM")), before);
}

TEST_F(IndexCommandsTest, PendingAddAllReachesEveryUserAndNamesThoseWithoutARecord) {
  writeCounterFiles(6);
  ASSERT_EQ(onSystem({"pending", "add-all", "3", "2"}).status, 0);
  for (int u = 1; u <= 6; ++u) {
    EXPECT_EQ(pending(u, 3), 2) << u;
    // Conference 2 lies right before conference 3 in each user's group, so a slip of one record
    // would show here.
    EXPECT_EQ(pending(u, 2), 0) << u;
  }
  // A USERS.SPM that stops after user 4's records.
  writeCounterFiles(4);
  const Outcome r = onSystem({"pending", "add-all", "1", "1"});
  // The command reports failure although it has raised the counts it could reach; user 4's new
  // count below shows that they are kept.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ends after user 4: users 5 to 6"), std::string::npos) << r.err;
  EXPECT_EQ(pending(4, 1), 1);
}

TEST_F(IndexCommandsTest, StampChangesBothUsersOrNeither) {
  addAllRealNames();
  writeCounterFiles(6);
  ASSERT_EQ(onSystem({"stamp", "John Smith", "maria lopez", "1"}).status, 0);
  EXPECT_EQ(pending(3, 1), 1);
  const Bytes users = testsupport::readBytes(systemFile("MWORK/USERS.DAT"));
  EXPECT_EQ(datafiles::getU32(users.data() + 1024, datafiles::UserRecord::activityCount), 1u);

  const Bytes spm = testsupport::readBytes(systemFile("MWORK/USERS.SPM"));
  const Outcome r = onSystem({"stamp", "Nobody", "Maria Lopez", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Nobody: not in"), std::string::npos) << r.err;
  EXPECT_EQ(testsupport::readBytes(systemFile("MWORK/USERS.SPM")), spm);
  EXPECT_EQ(testsupport::readBytes(systemFile("MWORK/USERS.DAT")), users);

  // A name indexed as a user beyond the end of USERS.DAT has no record to
  // stamp: the second user's count must not go up alone.
  writeEntryAtHome("Ghost", 50);
  const Outcome beyond = onSystem({"stamp", "Ghost", "Maria Lopez", "1"});
  EXPECT_EQ(beyond.status, 1);
  EXPECT_NE(beyond.err.find("Ghost: user 50 is beyond"), std::string::npos) << beyond.err;
  EXPECT_EQ(testsupport::readBytes(systemFile("MWORK/USERS.SPM")), spm);
  EXPECT_EQ(testsupport::readBytes(systemFile("MWORK/USERS.DAT")), users);
}

}  // namespace
}  // namespace cli::test

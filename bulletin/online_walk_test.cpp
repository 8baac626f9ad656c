#include "bulletin/online_walk.h"

#include <gtest/gtest.h>

#include <random>

#include "datafiles/catalogue.h"
#include "datafiles/record_walk.h"
#include "datafiles/user_record.h"
#include "sysio/lock.h"
#include "sysio/stream.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/naive_walk.h"
#include "testsupport/sample_system.h"

namespace bulletin {

void PrintTo(const NodeLine& l, std::ostream* os) {
  *os << "{" << l.name << "|" << l.city << "|" << l.state << "|" << l.node << "|"
      << static_cast<int>(l.status) << "}";
}

namespace {

using testsupport::UserFields;

// Users in one run of the walk.
constexpr std::size_t usersPerRun = datafiles::walkRunBytes / datafiles::UserRecord::size;

// Users u0, u1, ... as real names, enough for a few runs.
std::vector<UserFields> numberedUsers(std::size_t count) {
  std::vector<UserFields> users(count);
  for (std::size_t i = 0; i < users.size(); ++i) users[i].realName = "u" + std::to_string(i);
  return users;
}

class OnlineWalkTest : public testsupport::DataFilesTest {
 protected:
  void write(const std::vector<UserFields>& users, const std::vector<std::string>& nodes) {
    testsupport::writeUsersAndNodes(users, nodes, dir.str());
    datafiles::openUsersFile(datafiles::usersFile);
    datafiles::openWhosonFile(datafiles::whosonFile);
  }
  std::vector<NodeLine> fast(NameMode mode, Listed listed = Listed::Matched) {
    return walkOnline(datafiles::whosonFile, datafiles::recordCount(datafiles::whosonFile),
                      datafiles::usersFile, datafiles::recordCount(datafiles::usersFile), mode,
                      listed);
  }
  std::vector<NodeLine> naive(NameMode mode, Listed listed = Listed::Matched) {
    return testsupport::walkOnlineNaive(
        datafiles::whosonFile, datafiles::recordCount(datafiles::whosonFile), datafiles::usersFile,
        datafiles::recordCount(datafiles::usersFile), mode, listed);
  }
};

TEST_F(OnlineWalkTest, FirstUserInRecordOrderWinsWithOnlyAsciiFolded) {
  write({{"John Smith", "js", "Springfield", "IL"},
         {"JOHN SMITH", "js2", "Second", "XX"},
         {"\xC9lise", "", "Paris", "FR"},
         {"Nobody", "", "Empty", "EA"}},
        {"", "john smith", "\xE9LISE", "\xC9LISE", "Ghost"});
  const std::vector<NodeLine> noAlias = {{"John Smith", "Springfield", "IL", 2},
                                         {"\xC9lise", "Paris", "FR", 4}};
  EXPECT_EQ(fast(NameMode::NoAlias), noAlias);
}

// An idle node's name is empty: it must not be taken for a user whose chosen
// name is empty too (a user without an alias, a record with no real name).
TEST_F(OnlineWalkTest, IdleNodesMatchNobody) {
  write(
      {{"", "", "Nowhere", "NW"}, {"Ken Adams", "", "Portland", "OR"}, {"Ann", "Annie", "A", "AA"}},
      {"", "annie", "", "ANN"});
  EXPECT_EQ(fast(NameMode::Alias), (std::vector<NodeLine>{{"Annie", "A", "AA", 2}}));
  EXPECT_EQ(fast(NameMode::NoAlias), (std::vector<NodeLine>{{"Ann", "A", "AA", 4}}));
  for (NameMode mode : {NameMode::Alias, NameMode::NoAlias}) EXPECT_EQ(naive(mode), fast(mode));
}

// Listing every node: the matched ones as the bulletin has them, an idle node
// with no name, a caller no user carries under the name the node gives, and
// a name two nodes share matched or unknown on both alike.
TEST_F(OnlineWalkTest, EveryNodeListsIdleNodesAndUnknownCallers) {
  write({{"", "", "Nowhere", "NW"}, {"Ann", "Annie", "Atlanta", "GA"}},
        {"ANN", "", "Ghost \xC9", "ann", "ghost \xC9"});
  using S = NodeStatus;
  const std::vector<NodeLine> noAlias = {{"Ann", "Atlanta", "GA", 1, S::Online},
                                         {"", "", "", 2, S::Idle},
                                         {"Ghost \xC9", "", "", 3, S::Unknown},
                                         {"Ann", "Atlanta", "GA", 4, S::Online},
                                         {"ghost \xC9", "", "", 5, S::Unknown}};
  EXPECT_EQ(fast(NameMode::NoAlias, Listed::EveryNode), noAlias);
  EXPECT_EQ(naive(NameMode::NoAlias, Listed::EveryNode), noAlias);
  // Under ALIAS nobody carries "ANN"; the user without an alias stays apart
  // from the idle node.
  const auto alias = fast(NameMode::Alias, Listed::EveryNode);
  ASSERT_EQ(alias.size(), 5u);
  EXPECT_EQ(alias[0], (NodeLine{"ANN", "", "", 1, S::Unknown}));
  EXPECT_EQ(alias[1], (NodeLine{"", "", "", 2, S::Idle}));
  EXPECT_EQ(alias, naive(NameMode::Alias, Listed::EveryNode));
}

TEST_F(OnlineWalkTest, FieldsWithoutNulAreTakenToTheirWidth) {
  const std::string name60(60, 'N'), city31(31, 'C'), state(100, 'S');
  write({{name60, "", city31, state}}, {name60});
  const auto lines = fast(NameMode::NoAlias);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].city, city31);
  EXPECT_EQ(lines[0].state, state);
}

TEST_F(OnlineWalkTest, EmptyFilesGiveNoLines) {
  write({}, {"a", "b"});
  EXPECT_TRUE(fast(NameMode::NoAlias).empty());
  write({{"a", "", "", ""}}, {});
  EXPECT_TRUE(fast(NameMode::NoAlias).empty());
}

// The one-pass walk must give exactly what the plain walk gives, on files
// full of case variants, repeats, empty names and high bytes.
TEST_F(OnlineWalkTest, AgreesWithThePlainWalkOnRandomFiles) {
  // Besides case variants: pairs that differ only in bit 5 of a byte that is
  // no letter, which the matcher's prefilter cannot tell apart.
  const std::vector<std::string> pool = {"",
                                         "ann",
                                         "ANN",
                                         "Ann",
                                         "ann ",
                                         "bob",
                                         "B\xF6"
                                         "b",
                                         "b\xD6"
                                         "b",
                                         "carl lee",
                                         "CARL LEE",
                                         "dee",
                                         "x",
                                         "X",
                                         "@x",
                                         "`x",
                                         "[x]",
                                         "{x}",
                                         "x1",
                                         "x\x11"};
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(seed);
    std::vector<UserFields> users(rng() % 40);
    for (std::size_t i = 0; i < users.size(); ++i)
      users[i] = {pool[rng() % pool.size()], pool[rng() % pool.size()], "city" + std::to_string(i),
                  "st" + std::to_string(i)};
    std::vector<std::string> nodes(rng() % 30);
    for (std::string& n : nodes) n = pool[rng() % pool.size()];
    write(users, nodes);
    for (NameMode mode : {NameMode::Alias, NameMode::NoAlias})
      for (Listed listed : {Listed::Matched, Listed::EveryNode})
        EXPECT_EQ(fast(mode, listed), naive(mode, listed)) << "seed " << seed;
  }
}

TEST_F(OnlineWalkTest, RunsCrossTheirBoundaries) {
  // More users than one run holds, one match late in the second run and one
  // on the second run's first record.
  const std::string late = "u" + std::to_string(usersPerRun + usersPerRun / 2);
  const std::string first = "u" + std::to_string(usersPerRun);
  std::vector<std::string> nodes(40, "nobody");
  nodes[3] = late;
  nodes[3][0] = 'U';
  nodes[25] = first;
  write(numberedUsers(2 * usersPerRun + 22), nodes);
  const auto lines = fast(NameMode::NoAlias);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].node, 4);
  EXPECT_EQ(lines[0].name, late);
  EXPECT_EQ(lines[1].node, 26);
  EXPECT_EQ(lines, naive(NameMode::NoAlias));
}

// A writer holding one record of a run must not hold up the whole run: the
// walk takes the run's records one by one up to what it needs, and never
// waits for a record it does not reach.
TEST_F(OnlineWalkTest, ARecordHeldByAWriterDoesNotHoldUpItsRun) {
  // Records 2 and usersPerRun + 2 are wanted; usersPerRun + 6 stays locked.
  const std::string wanted = "u" + std::to_string(usersPerRun + 1);
  write(numberedUsers(2 * usersPerRun + 22), {"U1", wanted});
  sysio::Stream* writer =
      sysio::openStream(hostPath("MWORK/USERS.DAT").c_str(), "r+b", sysio::Share::DenyNone).stream;
  const auto held = static_cast<std::uint32_t>((usersPerRun + 5) * datafiles::UserRecord::size);
  ASSERT_TRUE(
      sysio::tryLock(writer, held, datafiles::UserRecord::size, sysio::LockKind::Exclusive));
  const auto lines = fast(NameMode::NoAlias);
  sysio::closeStream(writer);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].name, "u1");
  EXPECT_EQ(lines[1].name, wanted);
}

}  // namespace
}  // namespace bulletin

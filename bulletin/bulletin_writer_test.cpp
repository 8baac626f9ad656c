#include "bulletin/bulletin_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>

#include "datafiles/catalogue.h"
#include "datafiles/node_record.h"
#include "datafiles/user_record.h"
#include "sysio/testing/child_process.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_injector.h"
#include "testsupport/host_needs.h"
#include "testsupport/sample_system.h"

namespace bulletin {
namespace {

namespace fs = std::filesystem;
using testsupport::UserFields;

// The heading in its on-disk form. Its rows take 16 + 66 + 69 + 86 + 86 = 323 bytes, and a title
// or column width changed in bulletinText has to be changed here too.
const std::string heading =
    "@MOREON@@CLS@\r\r\n"
    "@X02                            Look at who is currently online\r\r\n"
    "@X01                            -=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\r\n\r\r\n"
    "@X02Name                               City                          State     Node\r\r\n"
    "@X01-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\r\n";

class BulletinWriterTest : public testsupport::DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    out = hostPath("ONLINE.TXT");
  }
  void system(const std::vector<UserFields>& users, const std::vector<std::string>& nodes) {
    testsupport::writeUsersAndNodes(users, nodes, dir.str());
    datafiles::startDataFiles();
  }
  std::string written() { return testsupport::readText(out); }
  std::size_t filesInDir() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir.path()), {}));
  }
  std::string out;
};

TEST_F(BulletinWriterTest, EmptySystemGivesTheHeadingOnly) {
  system({}, {});
  ASSERT_EQ(writeBulletinTo(out.c_str(), NameMode::NoAlias), WriteStatus::Written);
  EXPECT_EQ(written(), heading + "@PAUSE@");
  // 323 bytes of heading and 7 of "@PAUSE@".
  EXPECT_EQ(written().size(), 330u);
}

TEST_F(BulletinWriterTest, MissingWhosonIsCreatedEmpty) {
  system({{"a", "", "", ""}}, {});
  // Removed after startDataFiles, so it is the opening inside writeBulletinTo that has to create
  // it. The new file holds no records, hence no node line although a user exists.
  fs::remove(hostPath("MWORK/WHOSON.DAT"));
  ASSERT_EQ(writeBulletinTo(out.c_str(), NameMode::NoAlias), WriteStatus::Written);
  EXPECT_EQ(written().size(), 330u);
  EXPECT_TRUE(fs::exists(hostPath("MWORK/WHOSON.DAT")));
}

TEST_F(BulletinWriterTest, NodeLinesHaveTheirColumns) {
  const std::string longName(40, 'L');
  // Nodes 1 and 2 name no user and get no line. Node 3 matches in another letter case and prints
  // the name as the user record spells it. Node 4 has a 40-byte name and a 39-byte state for
  // columns of 35 and 10: both print whole, with no space after them, and push the rest of the
  // line right.
  system({{"John Smith", "", "Springfield", "IL"},
          {longName, "", "Far", "State Of Many Words Beyond Thirty Chars"}},
         {"x", "y", "JOHN SMITH", longName});
  ASSERT_EQ(writeBulletinTo(out.c_str(), NameMode::NoAlias), WriteStatus::Written);
  const std::string john =
      "@X0AJohn Smith                         Springfield                   IL        3  \r\r\n";
  // 4 for "@X0A", 35 + 30 + 10 + 3 for the columns and 3 for CR CR LF.
  EXPECT_EQ(john.size(), 85u);
  const std::string far = "@X0A" + longName + "Far                           " +
                          "State Of Many Words Beyond Thirty Chars" + "4  \r\r\n";
  EXPECT_EQ(written(), heading + john + far + "@PAUSE@");
}

TEST_F(BulletinWriterTest, NodeNumbersPrintInFull) {
  std::vector<std::string> nodes(1000, "nobody");
  // Index 999 is node 1000, whose four digits overrun the column of 3, so the line end follows at
  // once.
  nodes[999] = "Late";
  system({{"Late", "", "C", "S"}}, nodes);
  ASSERT_EQ(writeBulletinTo(out.c_str(), NameMode::NoAlias), WriteStatus::Written);
  EXPECT_NE(written().find("S         1000\r\r\n@PAUSE@"), std::string::npos);
}

TEST_F(BulletinWriterTest, CityOfThirtyCharactersLeavesTheNameIntact) {
  // Fills its column exactly, so the state follows without a space; "Ann" gets 32 spaces to reach
  // 35.
  const std::string city(30, 'c');
  system({{"Ann", "", city, "ST"}}, {"ann"});
  ASSERT_EQ(writeBulletinTo(out.c_str(), NameMode::NoAlias), WriteStatus::Written);
  EXPECT_NE(written().find("@X0AAnn" + std::string(32, ' ') + city + "ST"), std::string::npos);
}

// A line end in a city would split the node line and forge a line of its own,
// and an escape sequence in a name would reach every caller's terminal: in the
// printed fields every byte below 32 and byte 127 becomes a space, in place,
// and the display codes stay as stored.
TEST_F(BulletinWriterTest, ControlBytesInFieldsArePrintedAsSpaces) {
  // The names match with their control bytes still in them, as these are replaced only later, in
  // bulletinText. A replaced byte still counts toward its column: 9 + 26 = 35 for the name, 19 +
  // 11 = 30 for the city, 4 + 6 = 10 for the state.
  system({{"\x1b[2Jevil\x07", "", "City\r\nFAKE LINE@X4F", "I\x7fL\t"}}, {"\x1B[2JEVIL\x07"});
  ASSERT_EQ(writeBulletinTo(out.c_str(), NameMode::NoAlias), WriteStatus::Written);
  const std::string line = "@X0A" + std::string(" [2Jevil ") + std::string(26, ' ') +
                           "City  FAKE LINE@X4F" + std::string(11, ' ') + "I L " +
                           std::string(6, ' ') + "1  \r\r\n";
  EXPECT_EQ(written(), heading + line + "@PAUSE@");
}

// The node lines are padded by hand: each must be what the format of the
// display file prints, at every width around its column's.
TEST(BulletinTextTest, NodeLinesAreWhatTheirFormatPrints) {
  std::vector<NodeLine> lines;
  const struct {
    int delta;  // each field this much longer than its column
    std::int32_t node;
  } widths[] = {{-1, 99}, {0, 100}, {1, 1000}, {7, 32767}};
  for (const auto& w : widths)
    lines.push_back({std::string(35 + w.delta, 'n'), std::string(30 + w.delta, 'c'),
                     std::string(10 + w.delta, 's'), w.node});
  lines.push_back({"", "", "", 1});
  lines.push_back({"Ann", "C", "S", 1000000});
  std::string expected;
  for (const NodeLine& l : lines) {
    char line[256];
    std::snprintf(line, sizeof line, "@X0A%-35s%-30s%-10s%-3ld\r\n", l.name.c_str(), l.city.c_str(),
                  l.state.c_str(), static_cast<long>(l.node));
    expected += line;
  }
  const std::string text = bulletinText(lines);
  const std::size_t first = text.find("@X0A");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.substr(first), expected + "@PAUSE@");
}

TEST_F(BulletinWriterTest, ReplacesTheOldFileWholeKeepingItsPermissions) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::PermissionBits);
  system({{"Ann", "", "C", "S"}}, {"ann"});
  testsupport::writeText(out, "old bulletin");
  // Mode 0604, while a new file under the common umask 022 would get 0644: finding 0604 afterwards
  // shows that the bits were carried over.
  fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  ASSERT_EQ(writeBulletinTo(out.c_str(), NameMode::NoAlias), WriteStatus::Written);
  EXPECT_EQ(written().substr(0, 13), "@MOREON@@CLS@");
  EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
}

TEST_F(BulletinWriterTest, FailuresLeaveTheOldBulletinAndNoTemporary) {
  system({{"Ann", "", "C", "S"}}, {"ann"});
  testsupport::writeText(out, "old bulletin");
  // Taken with the old bulletin already in place, so an equal count at the end means no temporary
  // stayed.
  const std::size_t before = filesInDir();
  EXPECT_EQ(writeBulletinTo(hostPath("nodir/ONLINE.TXT").c_str(), NameMode::NoAlias),
            WriteStatus::NotOpened);
  EXPECT_EQ(writeBulletinTo("", NameMode::NoAlias), WriteStatus::NotOpened);
  testsupport::FaultInjector full;
  // Here the temporary can be opened but its writes fail as on a full disk, which separates
  // NotWritten from the two NotOpened cases above.
  full.arm(testsupport::everyCall(sysio::Call::Write, ENOSPC));
  {
    testsupport::HookScope scope(&full);
    EXPECT_EQ(writeBulletinTo(out.c_str(), NameMode::NoAlias), WriteStatus::NotWritten);
  }
  EXPECT_EQ(written(), "old bulletin");
  EXPECT_EQ(filesInDir(), before);
}

// Writers on other nodes rewrite user and node records whole, each with one
// consistent pattern, while bulletins are written: every bulletin is well
// formed and no line mixes two versions of a record.
TEST_F(BulletinWriterTest, ConcurrentWritersNeverTearALine) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  constexpr int users = 300;
  std::vector<UserFields> u(users);
  for (int i = 0; i < users; ++i) u[i] = {"user" + std::to_string(i), "", "c0", "s0"};
  std::vector<std::string> nodes;
  for (int k = 0; k < 20; ++k) nodes.push_back("USER" + std::to_string(k * 13 % users));
  system(u, nodes);
  sysio::setRetryPolicy({100000, 0});
  const std::string systemDir = datafiles::systemDir;
  const std::string stop = hostPath("stop");

  std::vector<int> writers;
  for (int w = 0; w < 4; ++w) {
    writers.push_back(sysio::test::spawnChild([&, w] {
      datafiles::RecordFile mine{datafiles::recordSize::users};
      datafiles::RecordFile node{datafiles::recordSize::whoson};
      datafiles::openUsersFile(mine);
      datafiles::openWhosonFile(node);
      namespace U = datafiles::UserRecord;
      for (std::uint32_t v = 1; !fs::exists(stop); ++v) {
        const int n = static_cast<int>((v * 7 + w * 31) % users) + 1;
        datafiles::readRecord(mine, n);
        const std::string tag = std::to_string(w) + "-" + std::to_string(v);
        datafiles::setText(mine.record, U::city, "c" + tag);
        datafiles::setText(mine.record, U::state, "s" + tag);
        datafiles::writeRecord(mine, n);
        // Node records flip between two users, whole.
        const int k = static_cast<int>(v % 20) + 1;
        datafiles::readRecord(node, k);
        datafiles::setText(node.record, datafiles::NodeRecord::nodeUserName,
                           "user" + std::to_string((v + w) % users));
        datafiles::writeRecord(node, k);
      }
      return 0;
    }));
  }
  const std::regex line(R"(@X0Auser(\d+) +c(\d+-\d+|0) +s(\d+-\d+|0) +(\d+) *)");
  for (int run = 0; run < 40; ++run) {
    ASSERT_EQ(writeBulletinTo(out.c_str(), NameMode::NoAlias), WriteStatus::Written);
    const std::string text = written();
    ASSERT_EQ(text.substr(0, heading.size()), heading);
    ASSERT_EQ(text.substr(text.size() - 7), "@PAUSE@");
    std::istringstream body(text.substr(heading.size(), text.size() - heading.size() - 7));
    for (std::string l; std::getline(body, l);) {
      ASSERT_EQ(l.substr(l.size() - 2), "\r\r");
      std::smatch m;
      const std::string content = l.substr(0, l.size() - 2);
      ASSERT_TRUE(std::regex_match(content, m, line)) << content;
      EXPECT_EQ(m[2], m[3]) << "a torn record: " << content;
    }
  }
  testsupport::writeText(stop, "");
  for (int pid : writers) EXPECT_EQ(sysio::test::waitChild(pid), 0);
}

}  // namespace
}  // namespace bulletin

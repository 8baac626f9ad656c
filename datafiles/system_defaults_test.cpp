#include "datafiles/system_defaults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"

namespace datafiles {
namespace {

using testsupport::Bytes;

// One row of a default record: the bytes at offset, then zeros to width.
struct Row {
  std::size_t offset;
  std::size_t width;
  std::string bytes;
};

std::string le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(unsigned long v) { return le16(v & 0xFFFF) + le16((v >> 16) & 0xFFFF); }

// The rows tile the record, so every byte of it is checked.
void expectRecord(const std::vector<Row>& rows, const std::uint8_t* record, std::size_t size,
                  const std::string& what) {
  std::size_t at = 0;
  for (const Row& row : rows) {
    ASSERT_EQ(row.offset, at) << what << ": the table has a gap";
    ASSERT_LE(row.bytes.size(), row.width) << what << " at " << row.offset;
    std::string expected = row.bytes;
    expected.resize(row.width, '\0');
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record) + row.offset, row.width), expected)
        << what << ": bytes " << row.offset << ".." << row.offset + row.width - 1;
    at += row.width;
  }
  EXPECT_EQ(at, size) << what;
}

std::vector<Row> sysdat1Rows(unsigned nodeCounter) {
  return {
      {0, 81, ""},
      {81, 41, "Unnamed BBS"},
      {122, 61, "Joe Sysop"},
      {183, 4, "ZIP"},
      {187, 16, ""},
      {203, 81, "SCAN.EXE %F /ALL /NOMEM"},
      {284, 81, "PKZIP.EXE -a -ex %F"},
      {365, 81, "PKUNZIP.EXE -o %F"},
      {446, 81, "ARJ.EXE a %F"},
      {527, 81, "ARJ.EXE e %F"},
      {608, 81, "LHA.EXE a /m %F"},
      {689, 81, "LHA.EXE e %F"},
      {770, 81, "PAK.EXE a /c %F"},
      {851, 81, "PAK.EXE e %F"},
      {932, 81, "PAK.EXE a %F"},
      {1013, 81, "PAK.EXE e %F"},
      {1094, 81, "PKZIP.EXE -a -ex %F"},
      {1175, 81, "PKUNZIP.EXE -o %F"},
      {1256, 81, "RAR.EXE a %F"},
      {1337, 81, "RAR.EXE e %F"},
      {1418, 9, "01/01/90"},
      {1427, 2, le16(nodeCounter)},
      {1429, 2, le16(0)},
      {1431, 2, le16(0)},
      {1433, 2, le16(0)},
      {1435, 2, le16(0)},
      {1437, 2, le16(60)},
      {1439, 2, le16(5)},
      {1441, 2, le16(60)},
      {1443, 2, le16(100)},
      {1445, 2, le16(10)},
      {1447, 2, le16(60)},
      {1449, 2, le16(1)},
      {1451, 2, le16(0)},
      {1453, 2, le16(0)},
      {1455, 2, le16(0)},
      {1457, 4, le32(0)},
      {1461, 10, "\x19"},
      {1471, 2625, ""},
  };
}

std::vector<Row> sysdat2Rows(const std::string& nodeDirText) {
  return {{0, 81, nodeDirText}, {81, 175, ""}};
}

std::vector<Row> nodeDatRows(unsigned nodeNumber) {
  return {
      {0, 81, "ATS0=0Q0E0M0V1H0S2=43X1^M"},
      {81, 5, "ARQ"},
      {86, 16, "ATZ^M"},
      {102, 16, "ATA^M"},
      {118, 16, "ATH0^M"},
      {134, 16, "ATH1^M"},
      {150, 9, "01/01/90"},
      {159, 2, le16(nodeNumber)},
      {161, 2, le16(1)},
      {163, 2, le16(5)},
      {165, 2, le16(1)},
      {167, 2, le16(0)},
      {169, 2, le16(3)},
      {171, 2, le16(0)},
      {173, 2, ""},
      {175, 4, le32(2400)},
      {179, 10, "\x20"},
      {189, 3907, ""},
  };
}

constexpr std::size_t counterOffset = 1427;
constexpr std::size_t nodeNumberOffset = 159;

class SystemDefaultsTest : public testsupport::DataFilesTest {
 protected:
  // A node directory (a DOS path) that exists, with nodeDir set to it.
  std::string useNodeDir(const std::string& name) {
    std::filesystem::create_directories(dir.path() / name);
    const std::string dos = dir.str() + "\\" + name;
    std::snprintf(nodeDir, sizeof nodeDir, "%s", dos.c_str());
    return dos;
  }
  Bytes file(const std::string& relative) const {
    return testsupport::readBytes(hostPath(relative));
  }
  unsigned counterIn(const Bytes& sysdat1) const {
    return sysdat1[counterOffset] | (sysdat1[counterOffset + 1] << 8);
  }
  bool exists(const std::string& relative) const {
    return std::filesystem::exists(hostPath(relative));
  }
};

TEST(DefaultRecords, AreTheTablesByteForByte) {
  std::uint8_t record[4096];
  std::memset(record, 0xEE, sizeof record);
  fillSysdat1Defaults(record);
  expectRecord(sysdat1Rows(0), record, 4096, "SYSDAT1.DAT");
  std::memset(record, 0xEE, sizeof record);
  fillNodeDatDefaults(record, 0x1234);
  expectRecord(nodeDatRows(0x1234), record, 4096, "NODE.DAT");
  // One backslash appended, whether or not the directory ends in one; an
  // empty directory gives a single backslash.
  const std::pair<const char*, const char*> dirs[] = {
      {"C:\\NODE1", "C:\\NODE1\\"}, {"C:\\NODE1\\", "C:\\NODE1\\\\"}, {"", "\\"}};
  for (const auto& [dir, text] : dirs) {
    std::memset(record, 0xEE, sizeof record);
    fillSysdat2Defaults(record, dir);
    expectRecord(sysdat2Rows(text), record, 256, std::string("SYSDAT2.DAT for ") + dir);
    EXPECT_EQ(record[256], 0xEE);  // nothing past the record
  }
}

TEST_F(SystemDefaultsTest, SystemFileIsCreatedOnceAndThenLeftAlone) {
  EXPECT_EQ(createSysdat1File(sysdat1File), 0);
  const Bytes made = file("SYSDAT1.DAT");
  ASSERT_EQ(made.size(), 4096u);
  expectRecord(sysdat1Rows(0), made.data(), made.size(), "SYSDAT1.DAT");
  EXPECT_EQ(sysdat1File.open, 0);
  expectRecord(sysdat1Rows(0), sysdat1File.record, 4096, "the handle's buffer");

  // A present file: nothing opened, read or written, the handle as it was.
  Bytes changed = made;
  changed[0] = 'X';
  testsupport::writeBytes(hostPath("SYSDAT1.DAT"), changed);
  std::memset(sysdat1File.record, 0x77, 4096);
  testsupport::FaultInjector counter;
  testsupport::HookScope scope(&counter);
  EXPECT_EQ(createSysdat1File(sysdat1File), 1);
  EXPECT_EQ(counter.calls(sysio::Call::Open), 0);
  EXPECT_EQ(file("SYSDAT1.DAT"), changed);
  EXPECT_EQ(sysdat1File.record[0], 0x77);
}

TEST_F(SystemDefaultsTest, NodeDirectoryFileHoldsTheDirectoryAndABackslash) {
  for (const bool endsInBackslash : {false, true}) {
    const std::string name = endsInBackslash ? "slashed" : "plain";
    const std::string dos = useNodeDir(name) + (endsInBackslash ? "\\" : "");
    std::snprintf(nodeDir, sizeof nodeDir, "%s", dos.c_str());
    EXPECT_EQ(createSysdat2File(sysdat2File), 0) << name;
    const Bytes made = file(name + "/SYSDAT2.DAT");
    ASSERT_EQ(made.size(), 256u);
    expectRecord(sysdat2Rows(dos + "\\"), made.data(), made.size(), name);
    EXPECT_EQ(sysdat2File.open, 0);
    EXPECT_EQ(createSysdat2File(sysdat2File), 1) << name;
    EXPECT_EQ(file(name + "/SYSDAT2.DAT"), made);
  }
}

// For each node file, the longest node directory whose path still fits 80
// characters, and one character more: refused with -1, nothing created (no
// node number used), and the operator told.
TEST_F(SystemDefaultsTest, NodeDirectoryTooLongForThePathIsRefused) {
  struct Case {
    const char* file;
    std::int16_t (*create)(RecordFile&);
    RecordFile* handle;
    std::size_t longest;  // 80 - 1 - the name's length
  };
  const Case cases[] = {
      {"SYSDAT2.DAT", createSysdat2File, &sysdat2File, 68},
      {"NODE.DAT", createNodeFile, &nodeFile, 71},
  };
  ASSERT_EQ(createSysdat1File(sysdat1File), 0);
  const std::size_t base = dir.str().size() + 1;
  ASSERT_LT(base + 4, 68u);
  unsigned counter = 0;
  for (const Case& c : cases) {
    for (const std::size_t length : {c.longest, c.longest + 1}) {
      const std::string name =
          std::string(c.file, 1) + std::to_string(length) + std::string(length - base - 3, 'N');
      const std::string dos = useNodeDir(name);
      ASSERT_EQ(dos.size(), length);
      testsupport::fatalMessages().clear();
      const bool fits = length == c.longest;
      EXPECT_EQ(c.create(*c.handle), fits ? 0 : -1) << c.file << " " << length;
      EXPECT_EQ(exists(name + "/" + c.file), fits) << c.file << " " << length;
      if (fits) {
        EXPECT_TRUE(testsupport::fatalMessages().empty());
        if (c.handle == &nodeFile) ++counter;
        if (c.handle == &sysdat2File)
          expectRecord(sysdat2Rows(dos + "\\"), file(name + "/SYSDAT2.DAT").data(), 256, name);
      } else {
        ASSERT_EQ(testsupport::fatalMessages().size(), 1u);
        EXPECT_EQ(testsupport::fatalMessages()[0].rfind("Path too long", 0), 0u);
      }
      EXPECT_EQ(counterIn(file("SYSDAT1.DAT")), counter) << c.file << " " << length;
    }
  }
}

TEST_F(SystemDefaultsTest, NodeFileTakesTheNextNumber) {
  struct Case {
    unsigned counterBefore;
    unsigned number;
  };
  const Case cases[] = {{3, 4}, {0, 1}, {65535, 0}};
  for (const Case& c : cases) {
    // A system record of arbitrary bytes, with bits 19..79 of its flags and
    // its tail dirty: only the counter, those bits and the tail may change.
    Bytes sysdat(4096);
    for (std::size_t i = 0; i < sysdat.size(); ++i)
      sysdat[i] = static_cast<std::uint8_t>(i * 13 + 1);
    sysdat[counterOffset] = static_cast<std::uint8_t>(c.counterBefore);
    sysdat[counterOffset + 1] = static_cast<std::uint8_t>(c.counterBefore >> 8);
    testsupport::writeBytes(hostPath("SYSDAT1.DAT"), sysdat);
    const std::string name = "node" + std::to_string(c.counterBefore);
    useNodeDir(name);
    openWhosonFile(nodeFile);  // open on another file before: left closed after
    EXPECT_EQ(createNodeFile(nodeFile), 0) << c.counterBefore;
    EXPECT_EQ(nodeFile.open, 0);
    EXPECT_EQ(sysdat1File.open, 0);

    const Bytes node = file(name + "/NODE.DAT");
    ASSERT_EQ(node.size(), 4096u);
    expectRecord(nodeDatRows(c.number), node.data(), node.size(), name);
    const Bytes after = file("SYSDAT1.DAT");
    ASSERT_EQ(after.size(), 4096u);
    Bytes expected = sysdat;
    expected[counterOffset] = static_cast<std::uint8_t>(c.number);
    expected[counterOffset + 1] = static_cast<std::uint8_t>(c.number >> 8);
    expected[1463] &= 0x07;  // bits 16..18 stay, 19..23 clear
    for (std::size_t i = 1464; i < 4096; ++i) expected[i] = 0;
    EXPECT_EQ(after, expected) << c.counterBefore;
    EXPECT_EQ(std::memcmp(sysdat1File.record, after.data(), 4096), 0);  // the buffer holds it
  }
}

TEST_F(SystemDefaultsTest, SecondNodeDirectoryReceivesTheNumberAfter) {
  ASSERT_EQ(createSysdat1File(sysdat1File), 0);
  for (unsigned number : {1, 2, 3}) {
    const std::string name = "node" + std::to_string(number);
    useNodeDir(name);
    EXPECT_EQ(createNodeFile(nodeFile), 0);
    EXPECT_EQ(file(name + "/NODE.DAT")[nodeNumberOffset], number);
  }
  expectRecord(sysdat1Rows(3), file("SYSDAT1.DAT").data(), 4096, "SYSDAT1.DAT");
}

TEST_F(SystemDefaultsTest, MissingOrEmptySystemFileFirstGetsTheDefaultRecord) {
  for (bool empty : {false, true}) {
    std::filesystem::remove(hostPath("SYSDAT1.DAT"));
    if (empty) testsupport::writeBytes(hostPath("SYSDAT1.DAT"), {});
    const std::string name = empty ? "empty" : "missing";
    useNodeDir(name);
    EXPECT_EQ(createNodeFile(nodeFile), 0) << name;
    expectRecord(sysdat1Rows(1), file("SYSDAT1.DAT").data(), file("SYSDAT1.DAT").size(), name);
    expectRecord(nodeDatRows(1), file(name + "/NODE.DAT").data(), 4096, name);
  }
}

TEST_F(SystemDefaultsTest, PresentNodeFileLeavesTheCounterAlone) {
  ASSERT_EQ(createSysdat1File(sysdat1File), 0);
  useNodeDir("node");
  testsupport::writeBytes(hostPath("node/NODE.DAT"), Bytes(10, 'n'));
  const Bytes before = file("SYSDAT1.DAT");
  testsupport::FaultInjector counter;
  testsupport::HookScope scope(&counter);
  EXPECT_EQ(createNodeFile(nodeFile), 1);
  EXPECT_EQ(counter.calls(sysio::Call::Open), 0);
  EXPECT_EQ(file("SYSDAT1.DAT"), before);
  EXPECT_EQ(file("node/NODE.DAT"), Bytes(10, 'n'));
}

// The exclusive create meets a file made after the existence test: the node
// answers 1 and no number is used.
TEST_F(SystemDefaultsTest, NodeFileMadeMeanwhileUsesNoNumber) {
  ASSERT_EQ(createSysdat1File(sysdat1File), 0);
  useNodeDir("node");
  struct MakeOnFirstOpen : sysio::FaultHook {
    std::string path;
    bool made = false;
    int before(sysio::Call call, std::size_t*) override {
      if (call == sysio::Call::Open && !made) {
        made = true;
        testsupport::writeBytes(path, Bytes(7, 'o'));
      }
      return 0;
    }
  } hook;
  hook.path = hostPath("node/NODE.DAT");
  testsupport::HookScope scope(&hook);
  EXPECT_EQ(createNodeFile(nodeFile), 1);
  EXPECT_EQ(counterIn(file("SYSDAT1.DAT")), 0u);
  EXPECT_EQ(file("node/NODE.DAT"), Bytes(7, 'o'));
  EXPECT_TRUE(testsupport::fatalMessages().empty());
}

TEST_F(SystemDefaultsTest, NodeDirectoryThatDoesNotExistUsesNoNumber) {
  ASSERT_EQ(createSysdat1File(sysdat1File), 0);
  const std::string missing = dir.str() + "\\nowhere";
  std::snprintf(nodeDir, sizeof nodeDir, "%s", missing.c_str());
  EXPECT_EQ(createNodeFile(nodeFile), -1);
  ASSERT_EQ(testsupport::fatalMessages().size(), 1u);
  EXPECT_EQ(testsupport::fatalMessages()[0].rfind("Unable to open: ", 0), 0u);
  EXPECT_NE(testsupport::fatalMessages()[0].find("\\NOWHERE\\NODE.DAT"), std::string::npos);
  EXPECT_NE(testsupport::fatalMessages()[0].find("(No such file or directory)"), std::string::npos)
      << testsupport::fatalMessages()[0];
  EXPECT_EQ(counterIn(file("SYSDAT1.DAT")), 0u);
  EXPECT_EQ(sysdat1File.open, 0);
}

}  // namespace
}  // namespace datafiles

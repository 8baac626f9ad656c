// Nodes created at the same moment by separate processes: the node counter is
// counted up under one lock of its record, so the numbers are distinct and
// consecutive, and two creators of one node directory use one number.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/system_defaults.h"
#include "sysio/testing/child_process.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"

namespace datafiles {
namespace {

constexpr int creators = 8;
constexpr std::size_t counterOffset = 1427;
constexpr std::size_t nodeNumberOffset = 159;

unsigned word(const testsupport::Bytes& record, std::size_t offset) {
  return record.at(offset) | (record.at(offset + 1) << 8);
}

class NodeCreationContentionTest : public testsupport::DataFilesTest {
 protected:
  // Runs createNodeFile in one child per directory at once; the statuses.
  std::vector<int> createAtOnce(const std::vector<std::string>& dirs) {
    sysio::setRetryPolicy({100000, 0});
    std::vector<int> pids;
    for (const std::string& name : dirs) {
      std::filesystem::create_directories(dir.path() / name);
      const std::string dos = dir.str() + "\\" + name;
      pids.push_back(sysio::test::spawnChild([dos] {
        std::snprintf(nodeDir, sizeof nodeDir, "%s", dos.c_str());
        const std::int16_t status = createNodeFile(nodeFile);
        return status == -1 ? 9 : status;
      }));
    }
    std::vector<int> statuses;
    for (int pid : pids) statuses.push_back(sysio::test::waitChild(pid));
    return statuses;
  }
  unsigned counter() const {
    return word(testsupport::readBytes(hostPath("SYSDAT1.DAT")), counterOffset);
  }
};

TEST_F(NodeCreationContentionTest, NumbersAreDistinctAndConsecutive) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  for (const bool systemFileMissing : {false, true}) {
    std::filesystem::remove(hostPath("SYSDAT1.DAT"));
    unsigned before = 0;
    if (!systemFileMissing) {
      ASSERT_EQ(createSysdat1File(sysdat1File), 0);
      testsupport::Bytes sysdat = testsupport::readBytes(hostPath("SYSDAT1.DAT"));
      sysdat[counterOffset] = 40;
      testsupport::writeBytes(hostPath("SYSDAT1.DAT"), sysdat);
      before = 40;
    }
    const std::string prefix = systemFileMissing ? "fresh" : "more";
    std::vector<std::string> dirs;
    for (int i = 0; i < creators; ++i) dirs.push_back(prefix + std::to_string(i));
    for (int status : createAtOnce(dirs)) EXPECT_EQ(status, 0) << prefix;

    std::vector<unsigned> numbers;
    for (const std::string& name : dirs)
      numbers.push_back(
          word(testsupport::readBytes(hostPath(name + "/NODE.DAT")), nodeNumberOffset));
    std::sort(numbers.begin(), numbers.end());
    for (int i = 0; i < creators; ++i) EXPECT_EQ(numbers[i], before + 1 + i) << prefix;
    EXPECT_EQ(counter(), before + creators) << prefix;
    EXPECT_EQ(testsupport::readBytes(hostPath("SYSDAT1.DAT")).size(), 4096u);
  }
}

TEST_F(NodeCreationContentionTest, OneDirectoryCreatedAtOnceUsesOneNumber) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  ASSERT_EQ(createSysdat1File(sysdat1File), 0);
  const std::vector<int> statuses = createAtOnce(std::vector<std::string>(creators, "same"));
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 0), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 1), creators - 1);
  EXPECT_EQ(counter(), 1u);
  EXPECT_EQ(word(testsupport::readBytes(hostPath("same/NODE.DAT")), nodeNumberOffset), 1u);
}

}  // namespace
}  // namespace datafiles

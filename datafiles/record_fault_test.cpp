// Every fault point of a record update (updateRecord): the change of a record
// that lies in the file and of one that does not yet. After each trial the
// record holds its old bytes or its new ones, never a mix and never the change
// applied twice; no lock is left; a failure went to fatalError; the next
// update succeeds.

#include <gtest/gtest.h>

#include <cerrno>

#include "datafiles/record_file.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_enumeration.h"
#include "testsupport/file_bytes.h"
#include "testsupport/lock_probe.h"
#include "testsupport/stamped_record.h"

namespace datafiles {
namespace {

using testsupport::FaultInjector;
using testsupport::FaultPlan;
using testsupport::PointsPerKind;
using testsupport::readStamp;

constexpr std::uint16_t size = 1024;
constexpr std::uint32_t firstGeneration = 40;

// The change every trial makes: the record's generation plus one, the whole
// record rewritten; an absent record becomes generation 1.
struct NextGeneration {
  bool operator()(std::uint8_t* record, bool present) const {
    const std::optional<std::uint32_t> g = present ? readStamp(record, size) : std::uint32_t{0};
    if (!g) return false;  // a torn record: nothing to build on (the checks report it)
    testsupport::stampRegion(record, size, *g + 1);
    return true;
  }
};

class RecordFaultTest : public testsupport::DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    path = hostPath("MWORK/USERS.DAT");
  }
  std::string path;

  // Three records of generations 40, 41, 42.
  void writeFile() {
    std::vector<testsupport::Bytes> records(3, testsupport::Bytes(size));
    for (std::uint32_t i = 0; i < 3; ++i)
      testsupport::stampRegion(records[i].data(), size, firstGeneration + i);
    testsupport::writeRecords(path, records);
  }

  // The generation record n holds, 0 when the file does not hold it whole,
  // and -1 when its bytes are torn.
  long generationOf(std::int32_t n) {
    const testsupport::Bytes bytes = testsupport::readBytes(path);
    const std::size_t at = static_cast<std::size_t>(n - 1) * size;
    if (bytes.size() < at + size) return 0;
    const auto g = readStamp(bytes.data() + at, size);
    return g ? static_cast<long>(*g) : -1;
  }

  // One update of record n under the plans; checks what every trial leaves.
  long trial(std::int32_t n, const std::vector<FaultPlan>& plans, const std::string& label) {
    SCOPED_TRACE(label);
    writeFile();
    const long before = generationOf(n);
    RecordFile file(size);
    testsupport::fatalMessages().clear();

    // The handle's whole life, as a node changing one record would live it.
    FaultInjector injector(plans);
    injector.install();
    openRecordFile(file, dosPath("MWORK\\USERS.DAT").c_str());
    const RecordStatus status = updateRecord(file, n, NextGeneration{});
    closeRecordFile(file);
    sysio::setFaultHook(nullptr);

    EXPECT_TRUE(testsupport::lockedFiles(dir.str()).empty()) << "a lock outlived the update";
    const long after = generationOf(n);
    if (status == RecordStatus::Done) {
      EXPECT_EQ(after, before + 1) << "a reported update is applied exactly once";
      EXPECT_TRUE(testsupport::fatalMessages().empty());
    } else {
      EXPECT_TRUE(status == RecordStatus::Failed || status == RecordStatus::NotOpen)
          << static_cast<int>(status);
      EXPECT_FALSE(testsupport::fatalMessages().empty()) << "a failed update is reported";
      EXPECT_TRUE(after == before || after == before + 1) << "old or new, got " << after;
    }
    for (std::int32_t other = 1; other <= 3; ++other) {
      if (other == n) continue;
      EXPECT_EQ(generationOf(other), firstGeneration + other - 1) << other;
    }

    // The next update, with no fault, builds on what is there.
    const long now = generationOf(n);
    openRecordFile(file, dosPath("MWORK\\USERS.DAT").c_str());
    EXPECT_EQ(updateRecord(file, n, NextGeneration{}), RecordStatus::Done);
    EXPECT_EQ(generationOf(n), now + 1);
    closeRecordFile(file);
    return injector.injected();
  }
};

TEST_F(RecordFaultTest, EveryFaultPointOfAnUpdateLeavesOldOrNew) {
  struct Target {
    const char* name;
    std::int32_t record;
    PointsPerKind points;
  };
  // Beside the open and close and the writer's look at its file's name: a
  // record past the end has its length looked at again (a stat call).
  const Target targets[] = {
      {"record in the file",
       2,
       {{"open", 0},
        {"lock", 1},
        {"read", 1},
        {"write", 1},
        {"sync", 0},
        {"stat", 0},
        {"seek", 2},
        {"rename", 0},
        {"remove", 0},
        {"close", 0},
        {"time", 0}}},
      {"record past the end",
       4,
       {{"open", 0},
        {"lock", 1},
        {"read", 1},
        {"write", 1},
        {"sync", 0},
        {"stat", 1},
        {"seek", 2},
        {"rename", 0},
        {"remove", 0},
        {"close", 0},
        {"time", 0}}},
  };
  writeFile();
  const std::string dos = dosPath("MWORK\\USERS.DAT");
  for (const Target& target : targets) {
    const PointsPerKind points = testsupport::enumerateStandardScenarios(
        std::string("record update (") + target.name + ")",
        [&](const std::vector<FaultPlan>& plans, const std::string& label) {
          return trial(target.record, plans, std::string(target.name) + ": " + label);
        });
    EXPECT_EQ(points,
              testsupport::withOpenOf(dos, testsupport::withNameLooksOf(dos, 1, target.points)))
        << target.name;
  }
}

// A length the host cannot tell once is asked again, not taken for an empty file.
TEST_F(RecordFaultTest, CountIsAskedAgainWhenTheLengthCannotBeTold) {
  writeFile();
  RecordFile file(size);
  openRecordFile(file, dosPath("MWORK\\USERS.DAT").c_str());
  FaultInjector injector(FaultPlan{sysio::Call::Stat, 1, EIO});
  injector.install();
  EXPECT_EQ(recordCount(file), 3);
  EXPECT_EQ(injector.injected(), 1);
}

// A length that can never be told ends in fatalError, not in a count of none.
// The reopen after the failed pass cannot look at the file either, so the
// report is the reopen's.
TEST_F(RecordFaultTest, CountThatCannotBeToldIsReported) {
  writeFile();
  RecordFile file(size);
  openRecordFile(file, dosPath("MWORK\\USERS.DAT").c_str());
  FaultInjector injector(FaultPlan{sysio::Call::Stat, 1, EIO, testsupport::Persistence::FromThen});
  injector.install();
  recordCount(file);
  ASSERT_FALSE(testsupport::fatalMessages().empty());
  const std::string& report = testsupport::fatalMessages().back();
  EXPECT_EQ(report.rfind("Unable to ", 0), 0u) << report;
  EXPECT_NE(report.find("USERS.DAT"), std::string::npos) << report;
}

}  // namespace
}  // namespace datafiles

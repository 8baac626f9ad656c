#include "datafiles/record_walk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datafiles/record_file.h"
#include "sysio/lock.h"
#include "sysio/stream.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/file_bytes.h"

namespace datafiles {
namespace {

// 100-byte records numbered in their first four bytes: a run holds perRun of
// them, and the walks below cross three runs, the last one short.
constexpr std::uint16_t recordBytes = 100;
constexpr std::int32_t perRun = walkRunBytes / recordBytes;
constexpr std::int32_t records = 2 * perRun + 190;

class RecordWalkTest : public testsupport::DataFilesTest {
 protected:
  void write(std::int32_t records) {
    std::vector<testsupport::Bytes> all;
    for (std::int32_t n = 1; n <= records; ++n) {
      testsupport::Bytes r(recordBytes, static_cast<std::uint8_t>(n));
      std::memcpy(r.data(), &n, sizeof n);
      all.push_back(r);
    }
    testsupport::writeRecords(hostPath("WALK.DAT"), all);
    openRecordFile(file, dosPath("WALK.DAT").c_str());
  }

  // Walks count records; after each one, next(n) says whether to go on. The
  // numbers visited, each checked against the number stored in its record.
  template <typename Next>
  std::vector<std::int32_t> walk(std::int32_t count, Next next) {
    std::vector<std::int32_t> seen;
    returned = forEachRecord(file, count, [&](std::int32_t n, const std::uint8_t* record) {
      std::int32_t stored = 0;
      std::memcpy(&stored, record, sizeof stored);
      EXPECT_EQ(stored, n);
      seen.push_back(n);
      return next(n);
    });
    return seen;
  }
  // Stopping after stopAt (0: never).
  std::vector<std::int32_t> walk(std::int32_t count, std::int32_t stopAt = 0) {
    return walk(count, [stopAt](std::int32_t n) { return n != stopAt; });
  }

  static std::vector<std::int32_t> oneTo(std::int32_t last) {
    std::vector<std::int32_t> numbers;
    for (std::int32_t n = 1; n <= last; ++n) numbers.push_back(n);
    return numbers;
  }

  void TearDown() override {
    closeRecordFile(file);
    DataFilesTest::TearDown();
  }

  RecordFile file{recordBytes};
  std::int32_t returned = -1;
};

// Every record once, in order, across the runs' boundaries; a visit that
// answers false ends the walk there; a count beyond the file's end (it shrank
// since it was counted) ends where the file ends.
TEST_F(RecordWalkTest, VisitsEachRecordOnceInOrderAndEndsWhereAskedOrWhereTheFileEnds) {
  write(records);
  const struct {
    const char* label;
    std::int32_t count;
    std::int32_t stopAt;
    std::int32_t last;
  } cases[] = {
      {"every record", records, 0, records},
      {"stopped on a run's last record", records, perRun, perRun},
      {"stopped on the next run's first", records, perRun + 1, perRun + 1},
      {"fewer than the file holds", perRun + 45, 0, perRun + 45},
      {"more than the file holds", records + 500, 0, records},
      {"none", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(walk(c.count, c.stopAt), oneTo(c.last));
    EXPECT_EQ(returned, c.last);
  }
}

// A run of which another node holds one record is read record by record: the
// records before it arrive while the lock is held (the node lets go only once
// the walk has delivered them, so a walk that waited for the whole run would
// never end), and the held record is waited for, never skipped.
TEST_F(RecordWalkTest, RunWithAHeldRecordIsReadRecordByRecordUpToIt) {
  write(records);
  sysio::Stream* writer =
      sysio::openStream(hostPath("WALK.DAT").c_str(), "r+b", sysio::Share::DenyNone).stream;
  ASSERT_NE(writer, nullptr);
  const std::int32_t held = perRun + 10;
  ASSERT_TRUE(sysio::tryLock(writer, static_cast<std::uint32_t>(held - 1) * recordBytes,
                             recordBytes, sysio::LockKind::Exclusive));
  const std::vector<std::int32_t> seen = walk(records, [&](std::int32_t n) {
    if (n == held - 1) {
      sysio::closeStream(writer);
      writer = nullptr;
    }
    return true;
  });
  if (writer != nullptr) sysio::closeStream(writer);
  EXPECT_EQ(seen, oneTo(records));
  EXPECT_EQ(returned, records);
  EXPECT_TRUE(testsupport::fatalMessages().empty());
}

}  // namespace
}  // namespace datafiles

// Every fault point of an index insert: a handle opened on USERS.IDX, one
// insertName that has to probe past a run of taken slots, the handle closed.
// After each trial the index holds its old bytes, or those plus the one new
// entry in the first free slot of the name's probe sequence (never a part of
// an entry, never the name twice); a refusal was reported; no lock is left;
// the next insert succeeds and both names are found.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "datafiles/index_entry.h"
#include "datafiles/name_index.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_enumeration.h"
#include "testsupport/file_bytes.h"
#include "testsupport/lock_probe.h"

namespace datafiles {
namespace {

namespace E = IndexEntry;
using testsupport::Bytes;
using testsupport::FaultPlan;

constexpr const char* newName = "New Caller";
constexpr std::uint16_t newUser = 777;

class NameIndexFaultTest : public testsupport::DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    path = hostPath("MWORK/USERS.IDX");
    dosIndex = dosPath("MWORK\\USERS.IDX");
    home = homeSlot(nameHash(newName));
  }

  // The new name's home slot and the two after it are taken by names with
  // other homes, so the insert reads three entries before it finds room.
  Bytes buildIndex() {
    Bytes index(static_cast<std::size_t>(home + 3) * E::size, 0);
    for (int k = 0; k < 3; ++k) {
      std::uint8_t* entry = index.data() + static_cast<std::size_t>(home - 1 + k) * E::size;
      setText(entry, E::indexName, "Resident " + std::to_string(k));
      setU16(entry, E::indexUser, static_cast<std::uint16_t>(k + 1));
    }
    testsupport::writeBytes(path, index);
    return index;
  }

  // The index after the insert: the new entry in the first free slot.
  Bytes withNewEntry(Bytes index) const {
    const std::size_t at = static_cast<std::size_t>(home + 2) * E::size;
    if (index.size() < at + E::size) index.resize(at + E::size, 0);
    std::uint8_t* entry = index.data() + at;
    std::memcpy(entry, newName, std::strlen(newName) + 1);
    setU16(entry, E::indexUser, newUser);
    setU16(entry, E::indexSpare, 0);
    return index;
  }

  long trial(const std::vector<FaultPlan>& plans, const std::string& label) {
    SCOPED_TRACE(label);
    const Bytes before = buildIndex();
    const Bytes after = withNewEntry(before);
    testsupport::fatalMessages().clear();
    RecordFile index(recordSize::index);
    testsupport::FaultInjector injector(plans);
    injector.install();
    openRecordFile(index, dosIndex.c_str());
    const std::int32_t slot = insertName(index, newName, newUser);
    closeRecordFile(index);
    sysio::setFaultHook(nullptr);

    EXPECT_TRUE(testsupport::lockedFiles(dir.str()).empty()) << "a lock outlived the insert";
    const Bytes now = testsupport::readBytes(path);
    if (slot != 0) {
      EXPECT_EQ(slot, home + 3) << "the first free slot of the sequence";
      EXPECT_EQ(now, after) << "the entry and nothing else was written";
    } else {
      EXPECT_FALSE(testsupport::fatalMessages().empty()) << "a refused insert is reported";
      EXPECT_TRUE(now == before || now == after) << "old or new, never part of an entry";
    }

    openRecordFile(index, dosIndex.c_str());
    const bool wasStored = now == after;
    EXPECT_NE(insertName(index, "Next Caller", 778), 0) << "the next insert succeeds";
    EXPECT_NE(findName(index, "Next Caller"), 0);
    EXPECT_EQ(findName(index, newName) != 0, wasStored);
    if (wasStored) {
      EXPECT_EQ(getU16(index.record, E::indexUser), newUser);
    }
    closeRecordFile(index);
    return injector.injected();
  }

  std::string path, dosIndex;
  std::int32_t home = 0;
};

TEST_F(NameIndexFaultTest, EveryFaultPointOfAnInsertLeavesTheOldIndexOrTheNewEntry) {
  const testsupport::PointsPerKind points = testsupport::enumerateStandardScenarios(
      "index insert", [&](const std::vector<FaultPlan>& plans, const std::string& label) {
        return trial(plans, label);
      });
  // Beside the open and close and the claim's look at its file's name.
  const testsupport::PointsPerKind own{{"open", 0},   {"lock", 3},  {"read", 3}, {"write", 1},
                                       {"sync", 0},   {"stat", 3},  {"seek", 4}, {"rename", 0},
                                       {"remove", 0}, {"close", 0}, {"time", 0}};
  EXPECT_EQ(points,
            testsupport::withOpenOf(dosIndex, testsupport::withNameLooksOf(dosIndex, 1, own)));
}

// A write that fails for good ends the insert with one report: it does not
// go on to fail at every later free slot of the table.
TEST_F(NameIndexFaultTest, WriteThatFailsForGoodEndsTheInsert) {
  buildIndex();
  RecordFile index(recordSize::index);
  openRecordFile(index, dosIndex.c_str());
  testsupport::FaultInjector injector(
      FaultPlan{sysio::Call::Write, 1, ENOSPC, testsupport::Persistence::FromThen});
  injector.install();
  EXPECT_EQ(insertName(index, newName, newUser), 0);
  EXPECT_EQ(testsupport::fatalMessages().size(), 1u);
  EXPECT_LT(injector.calls(sysio::Call::Read), 20);
}

}  // namespace
}  // namespace datafiles

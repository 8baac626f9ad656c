#include "datafiles/conf_counters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/conf_user_record.h"
#include "datafiles/file_paths.h"
#include "datafiles/name_index.h"
#include "datafiles/user_record.h"
#include "sysio/retry_policy.h"
#include "sysio/testing/child_process.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"
#include "testsupport/records.h"

namespace datafiles {
namespace {

namespace C = ConfUserRecord;
namespace U = UserRecord;
using testsupport::Bytes;

// A USERS.SPM record: every byte `fill` but the counter and the flags.
Bytes confRecord(std::int16_t pending, std::uint8_t flags, std::uint8_t fill) {
  Bytes r(C::size, fill);
  setU16(r.data(), C::pendingCount, static_cast<std::uint16_t>(pending));
  r[C::confFlags.offset] = flags;
  return r;
}

// A USERS.DAT record with every flag bit set and a tail of 0xEE, so that the
// stamp's clearing shows.
Bytes stampableUser(const std::string& name, std::uint32_t activity) {
  Bytes r = testsupport::userRecord({name, "", "City", "ST", activity});
  std::fill_n(r.begin() + U::userFlags.offset, U::userFlags.width, 0xFF);
  std::fill_n(r.begin() + U::userTail.offset, U::userTail.width, 0xEE);
  return r;
}

TEST(ClampedAddition, StaysInsideZeroTo32767) {
  struct Case {
    std::int16_t count, delta, result;
  };
  const Case cases[] = {
      {3, -5, 0},
      {3, -3, 0},
      {3, 2, 5},
      {3, 0, 3},
      {-5, 10, 5},
      {-5, 3, 0},
      // The exact sum is negative: 0, not a wrap to 32767.
      {-32768, -1, 0},
      {32767, -32768, 0},
      // The exact sum does not fit: 32767, not a wrap below 0.
      {32767, 1, 32767},
      {30000, 5000, 32767},
  };
  for (const Case& c : cases)
    EXPECT_EQ(clampedAdd(c.count, c.delta), c.result) << c.count << " + " << c.delta;
}

TEST(ConfFlags, EveryWriteClearsBitsTwoToSeven) {
  struct Case {
    std::uint8_t before, after;
  };
  const Case cases[] = {{0xFF, 0x03}, {0x04, 0x00}, {0x03, 0x03}, {0x02, 0x02}, {0xFC, 0x00}};
  for (const Case& c : cases) {
    Bytes r = confRecord(1, c.before, 0x5A);
    setPendingCount(r.data(), -7);
    Bytes expected = confRecord(-7, c.after, 0x5A);
    EXPECT_EQ(r, expected) << std::hex << int(c.before);
  }
}

TEST(UserStamp, CountsAndClearsFlagsAboveBitNineAndTheTail) {
  struct FlagCase {
    std::uint8_t byte0, byte1, rest;
    std::uint8_t after1;
  };
  const FlagCase flags[] = {
      {0xFF, 0xFF, 0xFF, 0x03}, {0x00, 0x04, 0x01, 0x00}, {0x5A, 0x02, 0x00, 0x02}};
  for (const FlagCase& f : flags) {
    Bytes r = stampableUser("Ann", 0x0000FFFF);
    r[U::userFlags.offset] = f.byte0;
    r[U::userFlags.offset + 1] = f.byte1;
    std::fill_n(r.begin() + U::userFlags.offset + 2, U::userFlags.width - 2, f.rest);
    const Bytes before = r;
    applyUserStamp(r.data());
    EXPECT_EQ(getU32(r.data(), U::activityCount), 0x00010000u);  // the carry reaches the high word
    EXPECT_EQ(r[U::userFlags.offset], f.byte0);
    EXPECT_EQ(r[U::userFlags.offset + 1], f.after1);
    for (std::size_t i = 2; i < U::userFlags.width; ++i)
      EXPECT_EQ(r[U::userFlags.offset + i], 0) << i;
    for (std::size_t i = U::userTail.offset; i < U::size; ++i) ASSERT_EQ(r[i], 0) << i;
    EXPECT_TRUE(std::equal(r.begin(), r.begin() + U::activityCount.offset, before.begin()));
  }
}

class CountersTest : public testsupport::DataFilesTest {
 protected:
  static constexpr std::int16_t conferences = 10;

  void SetUp() override {
    DataFilesTest::SetUp();
    conferenceCount = conferences;
    writeUsers({stampableUser("Ann", 5), stampableUser("Alice", 6), stampableUser("Carl", 7)});
    writeSpm(3 * conferences);
    openCounterFiles();
    insertName(usersIndexFile, "Ann", 1);
    insertName(usersIndexFile, "Alice", 2);
    insertName(aliasIndexFile, "Al", 2);
    insertName(usersIndexFile, "Carl", 3);
  }

  static void openCounterFiles() {
    openUsersFile(usersFile);
    openUsersSpmFile(usersSpmFile);
    openIndexFile(usersIndexFile, 0);
    openIndexFile(aliasIndexFile, 1);
  }

  void writeUsers(const std::vector<Bytes>& users) const {
    testsupport::writeRecords(hostPath("MWORK/USERS.DAT"), users);
  }
  // Record n holds pendingCount 100 n, flags 0xFF, and filler bytes n.
  void writeSpm(std::int32_t records) const {
    std::vector<Bytes> all;
    for (std::int32_t n = 1; n <= records; ++n)
      all.push_back(
          confRecord(static_cast<std::int16_t>(100 * n), 0xFF, static_cast<std::uint8_t>(n)));
    testsupport::writeRecords(hostPath("MWORK/USERS.SPM"), all);
  }
  void setSpmRecord(std::int32_t n, const Bytes& record) const {
    Bytes file = spm();
    std::copy(record.begin(), record.end(), file.begin() + (n - 1) * C::size);
    testsupport::writeBytes(hostPath("MWORK/USERS.SPM"), file);
  }
  Bytes spm() const { return testsupport::readBytes(hostPath("MWORK/USERS.SPM")); }
  Bytes users() const { return testsupport::readBytes(hostPath("MWORK/USERS.DAT")); }
  static Bytes recordOf(const Bytes& file, std::size_t size, std::int32_t n) {
    const auto at = file.begin() + static_cast<long>((n - 1) * size);
    return Bytes(at, at + static_cast<long>(size));
  }
  static std::int16_t pendingIn(const Bytes& file, std::int32_t n) {
    return static_cast<std::int16_t>(getU16(recordOf(file, C::size, n).data(), C::pendingCount));
  }

  // Only the records of `changed` differ between before and after.
  static void expectOnlyChanged(const Bytes& before, const Bytes& after, std::size_t size,
                                const std::set<std::int32_t>& changed) {
    ASSERT_EQ(before.size(), after.size());
    for (std::int32_t n = 1; static_cast<std::size_t>(n) * size <= before.size(); ++n) {
      const bool differs = recordOf(before, size, n) != recordOf(after, size, n);
      EXPECT_EQ(differs, changed.count(n) == 1) << "record " << n;
    }
  }
};

TEST_F(CountersTest, RecordNumbersRunByUserThenConference) {
  struct Case {
    std::uint32_t user;
    std::int16_t conference;
    std::int32_t record;
  };
  const Case cases[] = {
      {1, 1, 1},
      {3, 2, 22},
      {2, 10, 20},
      // User numbers do not stop at 16 bits.
      {70000, 1, 699991},
      // No record: a conference outside 1..10, user 0, beyond 32-bit numbers.
      {1, 0, 0},
      {1, 11, 0},
      {1, -1, 0},
      {0, 1, 0},
      {0xFFFFFFFF, 10, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(confUserRecordNumber(c.user, c.conference), c.record)
        << c.user << "/" << c.conference;
}

TEST_F(CountersTest, AddPendingChangesOneRecordWithTheClampedSum) {
  struct Case {
    std::int16_t start, delta, result;
  };
  const Case cases[] = {{3, -5, 0}, {3, 2, 5}, {3, 0, 3}, {-32768, -1, 0}, {32000, 1000, 32767}};
  const std::int32_t n = confUserRecordNumber(2, 3);  // Alice in conference 3: 13
  for (const Case& c : cases) {
    setSpmRecord(n, confRecord(c.start, 0xFF, 0x11));
    const Bytes before = spm();
    addPending("alice", 3, c.delta);
    const Bytes after = spm();
    expectOnlyChanged(before, after, C::size, {n});
    EXPECT_EQ(recordOf(after, C::size, n), confRecord(c.result, 0x03, 0x11)) << c.start << c.delta;
  }
  setSpmRecord(n, confRecord(1, 0, 0));
  addPending("AL", 3, 4);  // by alias
  EXPECT_EQ(pendingIn(spm(), n), 5);
}

TEST_F(CountersTest, AbsentNameTouchesNoCounter) {
  const Bytes beforeSpm = spm(), beforeUsers = users();
  testsupport::FaultInjector counter;
  counter.install();
  addPending("Nobody", 3, 5);
  addActivityAndPending("Nobody", "Nobody", 3);
  EXPECT_EQ(counter.calls(sysio::Call::Write), 0);
  EXPECT_EQ(spm(), beforeSpm);
  EXPECT_EQ(users(), beforeUsers);
}

TEST_F(CountersTest, ActivityAndPendingHalvesAreIndependent) {
  struct Case {
    const char* first;
    const char* second;
    std::set<std::int32_t> stamped;    // USERS.DAT records
    std::set<std::int32_t> increased;  // users whose conference 4 count rises
  };
  const Case cases[] = {
      {"Ann", "Carl", {1}, {3}},
      {"Nobody", "Carl", {}, {3}},
      {"Ann", "Nobody", {1}, {}},
      {"alice", "Al", {2}, {2}},  // one user by name and by alias
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " / " + c.second);
    const Bytes beforeUsers = users(), beforeSpm = spm();
    addActivityAndPending(c.first, c.second, 4);
    const Bytes afterUsers = users(), afterSpm = spm();
    expectOnlyChanged(beforeUsers, afterUsers, U::size, c.stamped);
    for (const std::int32_t u : c.stamped) {
      Bytes expected = recordOf(beforeUsers, U::size, u);
      applyUserStamp(expected.data());
      EXPECT_EQ(recordOf(afterUsers, U::size, u), expected);
    }
    std::set<std::int32_t> records;
    for (const std::int32_t u : c.increased)
      records.insert(confUserRecordNumber(static_cast<std::uint32_t>(u), 4));
    expectOnlyChanged(beforeSpm, afterSpm, C::size, records);
    for (const std::int32_t n : records) {
      EXPECT_EQ(pendingIn(afterSpm, n), pendingIn(beforeSpm, n) + 1);
      EXPECT_EQ(afterSpm[static_cast<std::size_t>(n - 1) * C::size + C::confFlags.offset], 0x03);
    }
  }
}

TEST_F(CountersTest, IncrementStopsAt32767) {
  struct Case {
    std::int16_t start, result;
  };
  // Only the top is held; below zero the increment counts on, unclamped.
  const Case cases[] = {{32767, 32767}, {32766, 32767}, {0, 1}, {-5, -4}};
  const std::int32_t n = confUserRecordNumber(3, 1);
  for (const Case& c : cases) {
    setSpmRecord(n, confRecord(c.start, 0, 0));
    addActivityAndPending("Nobody", "Carl", 1);
    EXPECT_EQ(pendingIn(spm(), n), c.result) << c.start;
  }
}

TEST_F(CountersTest, RecordsOutsideTheFilesOrConferencesAreLeftAlone) {
  // Dave is in USERS.DAT but USERS.SPM ends before his records; Ghost's
  // number lies beyond USERS.DAT; Zero carries user number 0.
  writeUsers({stampableUser("Ann", 5), stampableUser("Alice", 6), stampableUser("Carl", 7),
              stampableUser("Dave", 8)});
  insertName(usersIndexFile, "Dave", 4);
  insertName(usersIndexFile, "Ghost", 9);
  insertName(usersIndexFile, "Zero", 0);
  const Bytes beforeSpm = spm(), beforeUsers = users();
  for (const std::int16_t conference : {0, 11, -1, -32768}) {
    addPending("Carl", conference, 1);
    addActivityAndPending("Nobody", "Carl", conference);
    addPendingForAll(conference, 1);
  }
  addPending("Dave", 1, 1);
  addActivityAndPending("Ghost", "Dave", 1);
  addActivityAndPending("Zero", "Zero", 1);
  addPending("Ghost", 1, 1);
  EXPECT_EQ(spm(), beforeSpm);
  EXPECT_EQ(users(), beforeUsers);
}

TEST_F(CountersTest, StampDoesNotDependOnTheConference) {
  const Bytes before = users();
  addActivityAndPending("Ann", "Carl", 11);
  expectOnlyChanged(before, users(), U::size, {1});
}

TEST_F(CountersTest, AddPendingForAllChangesEachUsersRecordOfTheConference) {
  const Bytes before = spm();
  addPendingForAll(4, 0);  // delta 0 still writes, clearing the flags
  Bytes after = spm();
  expectOnlyChanged(before, after, C::size, {4, 14, 24});
  for (const std::int32_t n : {4, 14, 24})
    EXPECT_EQ(recordOf(after, C::size, n),
              confRecord(static_cast<std::int16_t>(100 * n), 0x03, static_cast<std::uint8_t>(n)));
  addPendingForAll(4, -2000);
  after = spm();
  EXPECT_EQ(pendingIn(after, 4), 0);
  EXPECT_EQ(pendingIn(after, 14), 0);
  EXPECT_EQ(pendingIn(after, 24), 400);
}

TEST_F(CountersTest, AddPendingForAllStopsAtTheEndOfTheCounterFile) {
  writeSpm(15);  // users 1 and half of user 2
  const Bytes before = spm();
  addPendingForAll(7, 1);
  expectOnlyChanged(before, spm(), C::size, {7});
  addPendingForAll(4, 1);
  expectOnlyChanged(before, spm(), C::size, {7, 4, 14});

  writeUsers({});
  const Bytes now = spm();
  testsupport::FaultInjector counter;
  counter.install();
  addPendingForAll(4, 1);
  EXPECT_EQ(counter.calls(sysio::Call::Write), 0);
  EXPECT_EQ(spm(), now);
}

TEST_F(CountersTest, AddPendingForAllReachesUsersPast65536) {
  constexpr std::int32_t userCount = 65538;
  conferenceCount = 1;
  // A sparse file: only its length matters to the walk.
  std::filesystem::resize_file(hostPath("MWORK/USERS.DAT"), std::uintmax_t{userCount} * U::size);
  testsupport::writeBytes(hostPath("MWORK/USERS.SPM"), Bytes(std::size_t{userCount} * C::size, 0));
  addPendingForAll(1, 2);
  const Bytes after = spm();
  for (std::int32_t n = 1; n <= userCount; ++n) ASSERT_EQ(pendingIn(after, n), 2) << "record " << n;
}

TEST_F(CountersTest, ClosedHandlesChangeNothing) {
  closeRecordFile(usersFile);
  closeRecordFile(usersSpmFile);
  const Bytes beforeSpm = spm(), beforeUsers = users();
  addPending("Ann", 1, 1);
  addActivityAndPending("Ann", "Carl", 1);
  addPendingForAll(1, 1);
  EXPECT_EQ(spm(), beforeSpm);
  EXPECT_EQ(users(), beforeUsers);
}

// Several nodes count into the same record at the same moment: every change
// arrives.
TEST_F(CountersTest, ProcessesChangingOneCountLoseNothing) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  constexpr int processes = 4;
  constexpr int rounds = 150;
  const std::int32_t n = confUserRecordNumber(2, 3);
  setSpmRecord(n, confRecord(0, 0, 0));
  const std::string go = hostPath("go");
  std::vector<int> children;
  for (int p = 0; p < processes; ++p) {
    children.push_back(sysio::test::spawnChild([&] {
      sysio::setRetryPolicy({2000, 1});
      // The inherited handles share this process's open files, and so its
      // locks: a node has its own.
      openCounterFiles();
      while (fileExists(go.c_str()) == 0) sysio::sleepMilliseconds(1);
      for (int i = 0; i < rounds; ++i) {
        addPending("Alice", 3, 1);
        addActivityAndPending("Ann", "Al", 3);
      }
      return 0;
    }));
  }
  testsupport::writeText(go, "");
  for (const int child : children) EXPECT_EQ(sysio::test::waitChild(child), 0);
  EXPECT_EQ(pendingIn(spm(), n), processes * rounds * 2);
  EXPECT_EQ(getU32(recordOf(users(), U::size, 1).data(), U::activityCount),
            5u + processes * rounds);
}

}  // namespace
}  // namespace datafiles

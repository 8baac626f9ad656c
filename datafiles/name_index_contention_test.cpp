// Index changes made by other processes at the same moment as this one's: a
// change that waits while the index is replaced whole (as a rebuild does)
// lands in the new file, and adds of one name at once store it once.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/index_entry.h"
#include "datafiles/name_index.h"
#include "datafiles/shared_open.h"
#include "sysio/lock.h"
#include "sysio/replacement.h"
#include "sysio/retry_policy.h"
#include "sysio/testing/child_process.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"

namespace datafiles {
namespace {

namespace E = IndexEntry;
using testsupport::Bytes;

// Waits are the point of these tests: long enough for any of them, and a
// millisecond apart so that none costs a second.
const sysio::RetryPolicy patient{5000, 1};
constexpr int childBoundMs = 20000;

class NameIndexContentionTest : public testsupport::DataFilesTest {
 protected:
  std::string indexPath() const { return hostPath("MWORK/USERS.IDX"); }
  std::string dosIndex() const { return dosPath("MWORK\\USERS.IDX"); }

  // A fresh handle's answer: the user of the name in the file under the
  // index's name now, or -1 when it is not found there.
  long userOf(const std::string& name) {
    RecordFile fresh(recordSize::index);
    openRecordFile(fresh, dosIndex().c_str());
    const long user = findName(fresh, name.c_str()) != 0 ? getU16(fresh.record, E::indexUser) : -1;
    closeRecordFile(fresh);
    return user;
  }
};

// The index as a rebuild writes it, every slot there: the one old name at its
// home slot.
Bytes indexHolding(const std::string& name, std::uint16_t user) {
  const std::int32_t home = homeSlot(nameHash(name.c_str()));
  Bytes file(static_cast<std::size_t>(E::slotCount) * E::size, 0);
  std::uint8_t* entry = file.data() + static_cast<std::size_t>(home - 1) * E::size;
  setText(entry, E::indexName, name);
  setU16(entry, E::indexUser, user);
  return file;
}

// A change opens the index, then waits for the whole-file lock of a process
// that writes a new index beside the old one and renames it into place
// before it lets go: the change goes into the file under the name.
TEST_F(NameIndexContentionTest, ChangeWaitingOnAReplacementLandsInTheNewIndex) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  struct Case {
    const char* what;
    std::function<bool(RecordFile&)> change;
    long oldUser, newUser;  // what the index then finds: "Old Name", "New Name"
  };
  const Case cases[] = {
      {"insert", [](RecordFile& f) { return insertName(f, "New Name", 9) != 0; }, 5, 9},
      {"add", [](RecordFile& f) { return addName(f, "New Name", 9).slot != 0; }, 5, 9},
      {"rename", [](RecordFile& f) { return renameName(f, "Old Name", "New Name") != 0; }, -1, 5},
      {"remove", [](RecordFile& f) { return removeName(f, "Old Name") != 0; }, -1, -1},
  };
  const Bytes image = indexHolding("Old Name", 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::writeBytes(indexPath(), image);
    const std::string opened = hostPath(std::string("opened-") + c.what);
    sysio::Stream* rebuilder = openShared(indexPath().c_str(), "r+b", Share::DenyNone);
    ASSERT_NE(rebuilder, nullptr);
    const auto length = static_cast<std::uint32_t>(image.size());
    ASSERT_TRUE(sysio::tryLock(rebuilder, 0, length, sysio::LockKind::Exclusive));

    const std::string dos = dosIndex();
    const int child = sysio::test::spawnChild([&] {
      sysio::setRetryPolicy(patient);
      RecordFile own(recordSize::index);
      openRecordFile(own, dos.c_str());
      sysio::test::raiseFlag(opened);
      return c.change(own) ? 0 : 1;
    });
    ASSERT_TRUE(sysio::test::awaitFlag(opened, childBoundMs));
    const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
    EXPECT_FALSE(sysio::replaceWhole(dos.c_str(), "wb", bytes).error);
    sysio::unlock(rebuilder, 0, length);
    sysio::closeStream(rebuilder);

    EXPECT_EQ(sysio::test::waitChildFor(child, childBoundMs), 0);
    EXPECT_EQ(userOf("Old Name"), c.oldUser);
    EXPECT_EQ(userOf("New Name"), c.newUser);
  }
}

// Processes add the same names at the same moment: each name is stored once,
// one add of it succeeds and every other one finds it there.
TEST_F(NameIndexContentionTest, AddsOfOneNameAtOnceStoreItOnce) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  constexpr int processes = 8;
  constexpr int names = 120;
  const std::string dos = dosIndex();
  const std::string go = hostPath("go");
  std::vector<int> children;
  for (int p = 0; p < processes; ++p) {
    children.push_back(sysio::test::spawnChild([&, p] {
      sysio::setRetryPolicy(patient);
      RecordFile own(recordSize::index);
      openRecordFile(own, dos.c_str());
      if (!sysio::test::awaitFlag(go, childBoundMs)) return 100;
      int added = 0;
      for (int n = 0; n < names; ++n) {
        const std::string name = "Twin " + std::to_string(n);
        const AddResult result = addName(own, name.c_str(), static_cast<std::uint16_t>(p + 1));
        if (result.slot == 0) return 101;  // refused
        added += !result.found;
      }
      return added;  // the exit status: how many of the names this one stored
    }));
  }
  sysio::test::raiseFlag(go);
  int stored = 0;
  for (const int child : children) {
    const int status = sysio::test::waitChildFor(child, childBoundMs);
    ASSERT_LE(status, names) << "a child failed (" << status << ")";
    stored += status;
  }
  EXPECT_EQ(stored, names) << "adds that reported storing a name";

  const Bytes file = testsupport::readBytes(indexPath());
  std::vector<std::string> entries;
  for (std::size_t at = 0; at + E::size <= file.size(); at += E::size)
    if (file[at] != 0) entries.emplace_back(getText(file.data() + at, E::indexName));
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(std::adjacent_find(entries.begin(), entries.end()), entries.end())
      << "a name stored twice";
  EXPECT_EQ(entries.size(), static_cast<std::size_t>(names));
}

}  // namespace
}  // namespace datafiles

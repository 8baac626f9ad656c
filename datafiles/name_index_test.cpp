#include "datafiles/name_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/file_paths.h"
#include "datafiles/index_entry.h"
#include "datafiles/shared_open.h"
#include "sysio/lock.h"
#include "sysio/retry_policy.h"
#include "sysio/testing/child_process.h"
#include "testsupport/data_files_fixture.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"

namespace datafiles {
namespace {

namespace E = IndexEntry;
using testsupport::Bytes;

constexpr std::int32_t lastSlot = E::slotCount;

// Distinct names whose home slots lie in first .. first + width - 1 (wrapping
// after the last slot), found by trying "<prefix><k>" in turn. With
// negative, every other candidate begins with the byte 0xFF, whose hash runs
// negative.
std::vector<std::string> namesWithHomeIn(std::int32_t first, std::int32_t width, std::size_t count,
                                         const std::string& prefix, bool negative = false) {
  std::vector<std::string> names;
  for (long k = 0; names.size() < count; ++k) {
    std::string name = prefix + std::to_string(k);
    if (negative && k % 2 == 1) name = "\xFF" + name;
    const std::int32_t offset = (homeSlot(nameHash(name.c_str())) - first + lastSlot) % lastSlot;
    if (offset < width) names.push_back(name);
  }
  return names;
}

std::string nameWithHome(std::int32_t home, const std::string& prefix) {
  return namesWithHomeIn(home, 1, 1, prefix)[0];
}

Bytes indexEntry(const std::string& name, std::uint16_t user) {
  Bytes entry(E::size, 0);
  setText(entry.data(), E::indexName, name);
  setU16(entry.data(), E::indexUser, user);
  return entry;
}

struct Placed {
  std::int32_t slot;
  std::string name;
  std::uint16_t user;
};

// An index file holding the entries at their slots and free slots between
// them, as long as its last entry.
void writeIndex(const std::string& path, const std::vector<Placed>& entries) {
  Bytes file;
  for (const Placed& p : entries) {
    const std::size_t end = static_cast<std::size_t>(p.slot) * E::size;
    if (file.size() < end) file.resize(end, 0);
    const Bytes entry = indexEntry(p.name, p.user);
    std::copy(entry.begin(), entry.end(), file.begin() + static_cast<long>(end - E::size));
  }
  testsupport::writeBytes(path, file);
}

TEST(NameHash, ValuesOfTheIndexFormat) {
  struct Case {
    const char* name;
    std::int32_t hash;
  };
  const Case cases[] = {
      {"", 0},
      {"A", 65},
      {"a", 65},
      {"AB", 16706},
      {"ab", 16706},
      {"abc", 17938},  // the remainder is taken at the third byte
      {"Bob", 21280},
      {"BOB", 21280},
      {"\x41\xFF", 16639},  // 0xFF enters as -1, not 255
      {"\xC4", 0xC4},       // bytes from 0x80 up are not folded
      {"\xE4", 0xE4},
      {"\xFF", -1},        // 0xFF while the value is 0: the hash runs negative
      {"\xFF\x41", -191},  // (256 * -1 + 65), remainder with the dividend's sign
  };
  for (const Case& c : cases) EXPECT_EQ(nameHash(c.name), c.hash) << '"' << c.name << '"';
}

TEST(NameHash, HomeSlotsAndTheWrap) {
  struct Case {
    std::int32_t hash;
    std::int32_t home;
  };
  // A negative hash is taken into 0..65520 by adding 65521.
  const Case cases[] = {{0, 1}, {65, 66}, {65520, 65521}, {-1, 65521}, {-191, 65331}, {-65520, 2}};
  for (const Case& c : cases) EXPECT_EQ(homeSlot(c.hash), c.home) << c.hash;
  EXPECT_EQ(nextSlot(1), 2);
  EXPECT_EQ(nextSlot(65520), 65521);
  EXPECT_EQ(nextSlot(65521), 1);
}

class NameIndexTest : public testsupport::DataFilesTest {
 protected:
  void SetUp() override {
    DataFilesTest::SetUp();
    openIndexFile(usersIndexFile, 0);
    openIndexFile(aliasIndexFile, 1);
    ASSERT_EQ(usersIndexFile.open, 1);
  }

  std::string indexPath() const { return hostPath("MWORK/USERS.IDX"); }
  Bytes indexBytes() const { return testsupport::readBytes(indexPath()); }
  std::uintmax_t indexLength() const { return std::filesystem::file_size(indexPath()); }

  // The name stored in slot s of the file, read without the index layer.
  std::string nameAt(std::int32_t s) const {
    const Bytes file = indexBytes();
    const std::size_t at = static_cast<std::size_t>(s - 1) * E::size;
    if (file.size() < at + E::size) return "";
    return std::string(getText(file.data() + at, E::indexName));
  }

  RecordFile& index = usersIndexFile;
};

TEST_F(NameIndexTest, FindFoldsOnlyTheLettersAToZ) {
  const std::int32_t slot = insertName(index, "BOB", 5);
  EXPECT_EQ(slot, 21281);
  EXPECT_EQ(findName(index, "bob"), slot);
  EXPECT_EQ(findName(index, "Bob"), slot);
  EXPECT_EQ(getU16(index.record, E::indexUser), 5);
  // A stored name that differs in a byte from 0x80 up is another name, even
  // when it sits in the searched name's home slot.
  const std::int32_t home = homeSlot(nameHash("\xE4X"));
  writeIndex(indexPath(), {{home, "\xC4X", 1}});
  EXPECT_EQ(findName(index, "\xE4X"), 0);
  writeIndex(indexPath(), {{home, "\xC4X", 1}, {home + 1, "\xE4x", 2}});
  EXPECT_EQ(findName(index, "\xE4X"), home + 1);
}

TEST_F(NameIndexTest, CollidingNamesTakeTheNextFreeSlots) {
  const std::vector<std::string> names = namesWithHomeIn(500, 1, 3, "C");
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(insertName(index, names[i].c_str(), static_cast<std::uint16_t>(i + 1)),
              500 + static_cast<std::int32_t>(i));
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(findName(index, names[i].c_str()), 500 + static_cast<std::int32_t>(i));
    EXPECT_EQ(getU16(index.record, E::indexUser), i + 1);
  }
  // Names are not compared on insertion: a second copy goes further along,
  // and a search meets the first.
  EXPECT_EQ(insertName(index, names[0].c_str(), 9), 503);
  EXPECT_EQ(findName(index, names[0].c_str()), 500);
  EXPECT_EQ(getU16(index.record, E::indexUser), 1);
}

TEST_F(NameIndexTest, ProbeWrapsFromTheLastSlotToTheFirst) {
  const std::vector<std::string> last = namesWithHomeIn(lastSlot, 1, 3, "W");
  const std::string first = nameWithHome(1, "F");
  EXPECT_EQ(insertName(index, last[0].c_str(), 1), lastSlot);
  EXPECT_EQ(insertName(index, last[1].c_str(), 2), 1);
  EXPECT_EQ(insertName(index, last[2].c_str(), 3), 2);
  EXPECT_EQ(insertName(index, first.c_str(), 4), 3);
  EXPECT_EQ(indexLength(), static_cast<std::uintmax_t>(lastSlot) * E::size);
  EXPECT_EQ(findName(index, last[2].c_str()), 2);
  EXPECT_EQ(findName(index, first.c_str()), 3);

  // Emptying the last slot moves the wrapped entries back over the wrap.
  const std::string other = nameWithHome(1000, "O");
  EXPECT_EQ(renameName(index, last[0].c_str(), other.c_str()), 1000);
  EXPECT_EQ(nameAt(lastSlot), last[1]);
  EXPECT_EQ(nameAt(1), last[2]);
  EXPECT_EQ(nameAt(2), first);
  EXPECT_EQ(nameAt(3), "");
  EXPECT_EQ(findName(index, first.c_str()), 2);
  EXPECT_EQ(findName(index, last[0].c_str()), 0);
}

TEST_F(NameIndexTest, ShortIndexFileIsValidAndFreeBeyondItsEnd) {
  EXPECT_EQ(findName(index, "A"), 0);
  EXPECT_EQ(indexLength(), 0u);  // a search never grows the file
  EXPECT_EQ(insertName(index, "A", 9), 66);
  const Bytes file = indexBytes();
  ASSERT_EQ(file.size(), 66u * E::size);
  EXPECT_TRUE(
      std::all_of(file.begin(), file.begin() + 65 * E::size, [](auto b) { return b == 0; }));
  EXPECT_EQ(findName(index, "a"), 66);
  EXPECT_EQ(lookupUserNumber("a"), 9);
  // A search that runs past the end of the file ends there.
  const std::string beyond = nameWithHome(66, "B");
  EXPECT_EQ(findName(index, beyond.c_str()), 0);
  EXPECT_EQ(insertName(index, beyond.c_str(), 3), 67);
}

// A run 10..14 of entries: X and Y at home in 10, Z in 11, V in 12, W in 13.
// Taking one of them out (by a rename or a removal) must leave every other
// one findable, moved up where it would otherwise be cut off from its home.
struct CollisionRun {
  CollisionRun() {
    for (const Placed& p : run) userOf[p.name] = p.user;
  }
  const std::vector<std::string> home10 = namesWithHomeIn(10, 1, 2, "T");
  const std::string X = home10[0], Y = home10[1];
  const std::string Z = nameWithHome(11, "Z"), W = nameWithHome(13, "W"), V = nameWithHome(12, "V");
  const std::vector<Placed> run = {{10, X, 1}, {11, Y, 2}, {12, Z, 3}, {13, W, 4}, {14, V, 5}};
  std::map<std::string, std::uint16_t> userOf;
};

TEST_F(NameIndexTest, RenameInARunOfCollisionsKeepsTheLaterEntriesFindable) {
  const CollisionRun r;
  const std::string &X = r.X, &Y = r.Y, &Z = r.Z, &W = r.W, &V = r.V;
  struct Case {
    std::string renamed;
    std::int32_t newHome;
    std::int32_t newSlot;
    std::map<std::int32_t, std::string> after;  // slots 10..14
  };
  const Case cases[] = {
      {X, 100, 100, {{10, Y}, {11, Z}, {12, V}, {13, W}, {14, ""}}},
      {Z, 100, 100, {{10, X}, {11, Y}, {12, V}, {13, W}, {14, ""}}},
      {W, 100, 100, {{10, X}, {11, Y}, {12, Z}, {13, V}, {14, ""}}},
      {V, 100, 100, {{10, X}, {11, Y}, {12, Z}, {13, W}, {14, ""}}},
      // The new name finds its place in the run after the move.
      {X, 10, 14, {{10, Y}, {11, Z}, {12, V}, {13, W}}},
      {Y, 14, 14, {{10, X}, {11, Z}, {12, V}, {13, W}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("renaming " + c.renamed);
    writeIndex(indexPath(), r.run);
    const std::string renamedTo = nameWithHome(c.newHome, "N");
    EXPECT_EQ(renameName(index, c.renamed.c_str(), renamedTo.c_str()), c.newSlot);
    for (const auto& [slot, name] : c.after) EXPECT_EQ(nameAt(slot), name) << "slot " << slot;
    EXPECT_EQ(nameAt(c.newSlot), renamedTo);
    EXPECT_EQ(findName(index, c.renamed.c_str()), 0);
    for (const Placed& p : r.run) {
      if (p.name == c.renamed) continue;
      EXPECT_NE(findName(index, p.name.c_str()), 0) << p.name;
      EXPECT_EQ(getU16(index.record, E::indexUser), p.user);
    }
    EXPECT_EQ(lookupUserNumber(renamedTo.c_str()), r.userOf.at(c.renamed));
  }
}

TEST_F(NameIndexTest, RemoveInARunOfCollisionsKeepsTheLaterEntriesFindable) {
  const CollisionRun r;
  struct Case {
    std::string removed;
    std::int32_t slot;
    std::map<std::int32_t, std::string> after;  // slots 10..14
  };
  const Case cases[] = {
      {r.X, 10, {{10, r.Y}, {11, r.Z}, {12, r.V}, {13, r.W}, {14, ""}}},
      {r.Y, 11, {{10, r.X}, {11, r.Z}, {12, r.V}, {13, r.W}, {14, ""}}},
      {r.Z, 12, {{10, r.X}, {11, r.Y}, {12, r.V}, {13, r.W}, {14, ""}}},
      {r.W, 13, {{10, r.X}, {11, r.Y}, {12, r.Z}, {13, r.V}, {14, ""}}},
      {r.V, 14, {{10, r.X}, {11, r.Y}, {12, r.Z}, {13, r.W}, {14, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("removing " + c.removed);
    writeIndex(indexPath(), r.run);
    std::uint16_t user = 0;
    EXPECT_EQ(removeName(index, c.removed.c_str(), &user), c.slot);
    EXPECT_EQ(user, r.userOf.at(c.removed));
    for (const auto& [slot, name] : c.after) EXPECT_EQ(nameAt(slot), name) << "slot " << slot;
    EXPECT_EQ(findName(index, c.removed.c_str()), 0);
    for (const Placed& p : r.run) {
      if (p.name == c.removed) continue;
      EXPECT_NE(findName(index, p.name.c_str()), 0) << p.name;
      EXPECT_EQ(getU16(index.record, E::indexUser), p.user);
    }
    EXPECT_EQ(removeName(index, c.removed.c_str()), 0);  // gone: nothing more to remove
  }
}

// indexSpare is written as 0 whenever an entry is written: also when a rename
// moves a later entry of the run up, which copies that entry otherwise whole.
TEST_F(NameIndexTest, EveryEntryARenameWritesHasItsSpareZero) {
  const std::vector<std::string> home10 = namesWithHomeIn(10, 1, 2, "T");
  const std::string Z = nameWithHome(11, "Z"), far = nameWithHome(20, "F");
  writeIndex(indexPath(), {{10, home10[0], 1}, {11, home10[1], 2}, {12, Z, 3}, {20, far, 4}});
  Bytes file = indexBytes();
  for (const std::int32_t s : {10, 11, 12, 20})
    setU16(file.data() + static_cast<std::size_t>(s - 1) * E::size, E::indexSpare, 0xBEEF);
  testsupport::writeBytes(indexPath(), file);

  const std::string renamed = nameWithHome(100, "N");
  ASSERT_EQ(renameName(index, home10[0].c_str(), renamed.c_str()), 100);
  const auto spareAt = [&](std::int32_t s) {
    return getU16(indexBytes().data() + static_cast<std::size_t>(s - 1) * E::size, E::indexSpare);
  };
  EXPECT_EQ(nameAt(10), home10[1]);  // moved up
  EXPECT_EQ(nameAt(11), Z);          // moved up
  EXPECT_EQ(nameAt(12), "");         // emptied
  for (const std::int32_t s : {10, 11, 12, 100}) EXPECT_EQ(spareAt(s), 0) << "slot " << s;
  EXPECT_EQ(spareAt(20), 0xBEEF);  // never written
  EXPECT_EQ(lookupUserNumber(home10[1].c_str()), 2);
  EXPECT_EQ(lookupUserNumber(Z.c_str()), 3);
}

// Many renames in a crowded cluster that wraps past the last slot, with
// names of negative hashes among them: after each rename every name is found
// with its user number, and no entry is left twice.
TEST_F(NameIndexTest, RenamesInACrowdedClusterLoseNoName) {
  constexpr std::int32_t first = lastSlot - 24;
  std::vector<std::string> pool = namesWithHomeIn(first, 48, 160, "P", true);
  std::map<std::string, std::uint16_t> model;
  for (std::size_t i = 0; i < 100; ++i) {
    const auto user = static_cast<std::uint16_t>(i + 1);
    ASSERT_NE(insertName(index, pool[i].c_str(), user), 0);
    model[pool[i]] = user;
  }
  std::mt19937 random(7);
  std::size_t fresh = 100;
  for (int step = 0; step < 60; ++step) {
    auto it = model.begin();
    std::advance(it, static_cast<long>(random() % model.size()));
    const std::string oldName = it->first;
    const std::uint16_t user = it->second;
    const std::string newName = pool[fresh++];
    ASSERT_NE(renameName(index, oldName.c_str(), newName.c_str()), 0) << oldName;
    model.erase(it);
    model[newName] = user;
    ASSERT_EQ(findName(index, oldName.c_str()), 0) << "step " << step;
    for (const auto& [name, number] : model) {
      ASSERT_NE(findName(index, name.c_str()), 0) << "step " << step << ": " << name;
      ASSERT_EQ(getU16(index.record, E::indexUser), number) << name;
    }
  }
  const Bytes file = indexBytes();
  std::size_t occupied = 0;
  for (std::size_t at = 0; at < file.size(); at += E::size) occupied += file[at] != 0;
  EXPECT_EQ(occupied, model.size());
}

TEST_F(NameIndexTest, OverlongNamesAndAbsentNamesWriteNothing) {
  const std::string longest(E::maxNameLength, 'L');
  const std::string tooLong(E::maxNameLength + 1, 'L');
  const std::int32_t slot = insertName(index, longest.c_str(), 1);
  ASSERT_NE(slot, 0);
  EXPECT_EQ(findName(index, longest.c_str()), slot);
  const Bytes before = indexBytes();
  EXPECT_EQ(insertName(index, tooLong.c_str(), 2), 0);
  EXPECT_EQ(findName(index, tooLong.c_str()), 0);
  EXPECT_EQ(renameName(index, longest.c_str(), tooLong.c_str()), 0);
  EXPECT_EQ(renameName(index, tooLong.c_str(), "Short"), 0);
  EXPECT_EQ(renameName(index, "Nobody", "Somebody"), 0);
  EXPECT_EQ(indexBytes(), before);
  EXPECT_EQ(findName(index, longest.c_str()), slot);
}

TEST_F(NameIndexTest, EmptyNameIsNeverFoundAndLeavesItsSlotFree) {
  EXPECT_EQ(findName(index, ""), 0);
  EXPECT_EQ(insertName(index, "", 7), 1);
  EXPECT_EQ(nameAt(1), "");
  EXPECT_EQ(getU16(indexBytes().data(), E::indexUser), 7);
  EXPECT_EQ(findName(index, ""), 0);
  const std::string homeOne = nameWithHome(1, "H");
  EXPECT_EQ(insertName(index, homeOne.c_str(), 8), 1);
  // Renaming to the empty name takes the entry out of the index.
  EXPECT_NE(renameName(index, homeOne.c_str(), ""), 0);
  EXPECT_EQ(findName(index, homeOne.c_str()), 0);
}

TEST_F(NameIndexTest, FullTableStopsAfterOneCycle) {
  Bytes file;
  file.reserve(static_cast<std::size_t>(lastSlot) * E::size);
  for (std::int32_t s = 1; s <= lastSlot; ++s) {
    const Bytes entry = indexEntry("F" + std::to_string(s), 1);
    file.insert(file.end(), entry.begin(), entry.end());
  }
  testsupport::writeBytes(indexPath(), file);
  testsupport::FaultInjector counter;
  counter.install();
  EXPECT_EQ(findName(index, "Absent"), 0);
  // Every slot read once, and no further.
  EXPECT_EQ(counter.bytesAsked(sysio::Call::Read), long{lastSlot} * long{E::size});
  EXPECT_EQ(insertName(index, "Absent", 2), 0);
  EXPECT_EQ(counter.calls(sysio::Call::Write), 0);
  EXPECT_EQ(indexBytes(), file);
}

// The entries of a probe case: the searched name's home slot and `cluster`
// occupied slots from there on (wrapping after the last), the last of them
// the searched name itself when it is held.
struct ProbeCase {
  const char* label;
  std::int32_t home;
  std::int32_t cluster;
  bool held;
  bool fullLength;  // else the file ends with the cluster
  long reads;       // the locked reads of a search for the name
};

std::vector<Placed> probeCluster(const ProbeCase& c, const std::string& name) {
  std::vector<Placed> entries;
  for (std::int32_t k = 0; k < c.cluster; ++k) {
    const std::int32_t slot = (c.home - 1 + k) % lastSlot + 1;
    const bool isName = c.held && k == c.cluster - 1;
    entries.push_back(
        {slot, isName ? name : "Filler " + std::to_string(k), static_cast<std::uint16_t>(k + 1)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Placed& a, const Placed& b) { return a.slot < b.slot; });
  return entries;
}

// A search reads the home slot alone and then runs of 4, 16 and 64 slots,
// each in one read under one lock, instead of one read per slot; a run stops
// at the last slot, and slots beyond the end of the file are free.
TEST_F(NameIndexTest, SearchReadsTheHomeSlotAloneAndThenRuns) {
  const ProbeCase cases[] = {
      {"free home slot", 1000, 0, false, true, 1},
      {"held in the home slot", 1000, 1, true, true, 1},
      {"absent after an occupied home slot", 1000, 1, false, true, 2},
      {"absent after a run of four", 1000, 5, false, true, 3},
      {"absent after a crowded cluster", 1000, 56, false, true, 4},
      {"held at the end of a crowded cluster", 1000, 56, true, true, 4},
      // [65519], [65520, 65521], [1 .. 16]
      {"held beyond the wrap", lastSlot - 2, 5, true, true, 3},
      // [1000], [1001, 1002] and 1003 beyond the end: free without a read
      {"absent where the file ends", 1000, 3, false, false, 2},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = nameWithHome(c.home, "S");
    writeIndex(indexPath(), probeCluster(c, name));
    if (c.fullLength) std::filesystem::resize_file(indexPath(), std::uintmax_t{lastSlot} * E::size);
    // Each case is a file of its own, opened afresh: a handle whose file was
    // cut under it looks at the length again, which the counts would show.
    openIndexFile(usersIndexFile, 0);
    const std::int32_t expected = c.held ? (c.home - 1 + c.cluster - 1) % lastSlot + 1 : 0;
    testsupport::FaultInjector counter;
    counter.install();
    EXPECT_EQ(findName(index, name.c_str()), expected);
    EXPECT_EQ(counter.calls(sysio::Call::Read), c.reads);
    EXPECT_EQ(counter.calls(sysio::Call::Lock), c.reads);
    if (c.held) {
      EXPECT_EQ(getU16(index.record, E::indexUser), c.cluster);
    }
  }
}

// Plays another node that keeps one entry locked, and lets go only when the
// probe has kept on asking for locks (a wait for the held entry).
struct EntryHolder : sysio::FaultHook {
  sysio::Stream* other = nullptr;
  std::int32_t slot = 0;
  int locks = 0;
  bool released = false;
  int before(sysio::Call call, std::size_t*) override {
    if (call != sysio::Call::Lock || released || ++locks <= 50) return 0;
    released = true;
    sysio::unlock(other, static_cast<std::uint32_t>(slot - 1) * E::size, E::size);
    return 0;
  }
};

// A run of which another node holds an entry is read slot by slot, so a
// search or an insert that ends before the held entry never waits for it.
TEST_F(NameIndexTest, RunWithAnEntryLockedByAnotherNodeIsReadSlotBySlot) {
  constexpr std::int32_t home = 2000;
  const std::string name = nameWithHome(home, "R");
  const std::string newcomer = nameWithHome(home, "Q");
  for (const bool insert : {false, true}) {
    SCOPED_TRACE(insert ? "insert" : "search");
    // The name at home + 2; home + 3 is free; home + 4, in the run of four
    // after the home slot, is held by the other node.
    writeIndex(indexPath(), {{home, "Filler A", 1},
                             {home + 1, "Filler B", 2},
                             {home + 2, name, 3},
                             {home + 4, "Filler C", 4}});
    EntryHolder holder;
    holder.other = openShared(indexPath().c_str(), "r+b", Share::DenyNone);
    ASSERT_NE(holder.other, nullptr);
    holder.slot = home + 4;
    ASSERT_TRUE(sysio::tryLock(holder.other, static_cast<std::uint32_t>(home + 3) * E::size,
                               E::size, sysio::LockKind::Exclusive));
    {
      testsupport::HookScope scope(&holder);
      if (insert)
        EXPECT_EQ(insertName(index, newcomer.c_str(), 9), home + 3);
      else
        EXPECT_EQ(findName(index, name.c_str()), home + 2);
    }
    EXPECT_FALSE(holder.released) << "the probe waited for the held entry";
    sysio::closeStream(holder.other);
  }
  EXPECT_EQ(nameAt(home + 3), newcomer);
}

TEST_F(NameIndexTest, NegativeHashNamesArePlacedAndFoundAlike) {
  EXPECT_EQ(insertName(index, "\xFF", 1), lastSlot);
  EXPECT_EQ(insertName(index, "\xFF", 2), 1);  // the wrap applies to them too
  EXPECT_EQ(insertName(index, "\xFF\x41", 3), 65331);
  EXPECT_EQ(findName(index, "\xFF"), lastSlot);
  EXPECT_EQ(findName(index, "\xFF\x61"), 65331);
}

TEST_F(NameIndexTest, ClosedHandleAnswersAtOnce) {
  insertName(index, "Kept", 4);
  closeRecordFile(usersIndexFile);
  closeRecordFile(aliasIndexFile);
  const Bytes before = indexBytes();
  testsupport::FaultInjector counter;
  counter.install();
  EXPECT_EQ(findName(index, "Kept"), 0);
  EXPECT_EQ(insertName(index, "New", 1), 0);
  EXPECT_EQ(renameName(index, "Kept", "New"), 0);
  EXPECT_EQ(lookupUserNumber("Kept"), noUser);
  EXPECT_EQ(counter.totalCalls(), 0);
  EXPECT_EQ(indexBytes(), before);
}

TEST_F(NameIndexTest, LookupTriesUserNamesThenAliases) {
  insertName(usersIndexFile, "Both", 1);
  insertName(aliasIndexFile, "Both", 2);
  insertName(aliasIndexFile, "OnlyAlias", 3);
  insertName(usersIndexFile, "OnlyUser", 4);
  struct Case {
    const char* name;
    std::uint16_t user;
  };
  const Case cases[] = {{"both", 1}, {"ONLYALIAS", 3}, {"OnlyUser", 4}, {"Neither", noUser}};
  for (const Case& c : cases) EXPECT_EQ(lookupUserNumber(c.name), c.user) << c.name;
}

// Plays another node that takes slot `slot` after this process's probe saw
// it free and before its claim reads it again under the entry's lock. The
// slot lies beyond the end, so the probe reads nothing there: the claim's
// read is the first host read.
struct SlotTaker : sysio::FaultHook {
  sysio::Stream* other = nullptr;
  std::int32_t slot = 0;
  int reads = 0;
  bool busy = false;
  int before(sysio::Call call, std::size_t*) override {
    if (call != sysio::Call::Read || busy || ++reads != 1) return 0;
    busy = true;
    const Bytes entry = indexEntry("Taker", 77);
    sysio::seek(other, static_cast<std::int64_t>(slot - 1) * E::size);
    sysio::write(other, entry.data(), entry.size());
    busy = false;
    return 0;
  }
};

TEST_F(NameIndexTest, InsertTakesNoSlotThatAnotherNodeTookMeanwhile) {
  const std::vector<std::string> names = namesWithHomeIn(40, 1, 1, "I");
  writeIndex(indexPath(), {{39, "Before", 1}});  // slot 40 lies beyond the end
  SlotTaker taker;
  taker.other = openShared(indexPath().c_str(), "r+b", Share::DenyNone);
  ASSERT_NE(taker.other, nullptr);
  taker.slot = 40;
  {
    testsupport::HookScope scope(&taker);
    EXPECT_EQ(insertName(index, names[0].c_str(), 5), 41);
  }
  EXPECT_EQ(nameAt(40), "Taker");
  EXPECT_EQ(findName(index, names[0].c_str()), 41);
  sysio::closeStream(taker.other);
}

// Several nodes insert different names into one crowded cluster at the same
// moment: every name ends up findable in a slot of its own.
TEST_F(NameIndexTest, ProcessesInsertingAtOnceNeverShareASlot) {
  TARVELIN_SKIP_WITHOUT(testsupport::HostNeed::ProcessCopy);
  constexpr int processes = 4;
  constexpr std::size_t perProcess = 40;
  const std::vector<std::string> names =
      namesWithHomeIn(lastSlot - 16, 32, processes * perProcess, "M", true);
  const std::string path = indexPath();
  const std::string go = hostPath("go");
  std::vector<int> children;
  for (int p = 0; p < processes; ++p) {
    children.push_back(sysio::test::spawnChild([&, p] {
      // Waits are expected here; give them room instead of reporting them.
      sysio::setRetryPolicy({2000, 1});
      RecordFile own(recordSize::index);
      openRecordFile(own, path.c_str());
      while (fileExists(go.c_str()) == 0) sysio::sleepMilliseconds(1);
      int failures = 0;
      for (std::size_t i = 0; i < perProcess; ++i) {
        const std::size_t n = i * processes + static_cast<std::size_t>(p);
        failures += insertName(own, names[n].c_str(), static_cast<std::uint16_t>(n + 1)) == 0;
      }
      return failures;
    }));
  }
  testsupport::writeText(go, "");
  for (const int child : children) EXPECT_EQ(sysio::test::waitChild(child), 0);

  std::set<std::int32_t> slots;
  for (std::size_t n = 0; n < names.size(); ++n) {
    const std::int32_t s = findName(index, names[n].c_str());
    ASSERT_NE(s, 0) << names[n];
    EXPECT_EQ(getU16(index.record, E::indexUser), n + 1) << names[n];
    slots.insert(s);
  }
  EXPECT_EQ(slots.size(), names.size());
  const Bytes file = indexBytes();
  std::size_t occupied = 0;
  for (std::size_t at = 0; at < file.size(); at += E::size) occupied += file[at] != 0;
  EXPECT_EQ(occupied, names.size());
}

}  // namespace
}  // namespace datafiles

// lookupUserNumber on a full-size USERS.IDX (65521 slots) at 50% and 90%
// occupancy, for names it holds and names it does not, against a plain
// in-memory linear-probing table built from the same names in the same order
// (the ratio lines), and in turn with the probe one slot at a time (one locked
// 65-byte read per slot, as searches read before they read runs): the
// probesInTurn counter slot_by_slot/runs is that ratio, targets >= 3 for held
// names and >= 8 for absent ones at 90%. reads/lookup is the mean number of
// locked reads per lookup, counted at the platform seam; entries/lookup of
// the memory table is the slots it looked at.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "datafiles/byte_locks.h"
#include "datafiles/catalogue.h"
#include "datafiles/index_entry.h"
#include "datafiles/name_index.h"
#include "datafiles/text_field.h"
#include "testsupport/fault_injector.h"
#include "testsupport/temp_dir.h"

namespace {

namespace E = datafiles::IndexEntry;

// Distinct names (a-z folded) of the shape "First Last".
std::vector<std::string> makeNames(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto word = [&](int shortest, int longest) {
    std::string w(
        static_cast<std::size_t>(shortest + static_cast<int>(random() % (longest - shortest + 1))),
        'a');
    for (char& c : w) c = static_cast<char>('a' + random() % 26);
    w[0] = static_cast<char>(w[0] - 'a' + 'A');
    return w;
  };
  std::set<std::string> folded;
  std::vector<std::string> names;
  while (names.size() < count) {
    std::string name = word(3, 9) + " " + word(4, 12);
    std::string key = name;
    datafiles::upperCaseAscii(key.data());
    if (folded.insert(key).second) names.push_back(name);
  }
  return names;
}

// The plain table: the same slots, hash and probing, held in memory.
struct MemoryTable {
  struct Slot {
    std::string name;
    std::uint16_t user = 0;
  };
  std::vector<Slot> slots = std::vector<Slot>(E::slotCount + 1);  // 1-based
  long probes = 0;

  std::int32_t insert(const std::string& name, std::uint16_t user) {
    std::int32_t s = datafiles::homeSlot(datafiles::nameHash(name.c_str()));
    while (!slots[static_cast<std::size_t>(s)].name.empty()) s = datafiles::nextSlot(s);
    slots[static_cast<std::size_t>(s)] = {name, user};
    return s;
  }
  std::uint16_t lookup(const char* name) {
    std::int32_t s = datafiles::homeSlot(datafiles::nameHash(name));
    for (std::int32_t visited = 0; visited < E::slotCount; ++visited, s = datafiles::nextSlot(s)) {
      ++probes;
      const Slot& slot = slots[static_cast<std::size_t>(s)];
      if (slot.name.empty()) return datafiles::noUser;
      if (datafiles::equalFolded(slot.name, name)) return slot.user;
    }
    return datafiles::noUser;
  }
};

// One system directory with a full-size USERS.IDX at the given occupancy,
// filled through insertName, and the plain table of the same names.
struct Index {
  testsupport::TempDir dir;
  std::string indexPath, aliasPath;
  std::vector<std::string> present, absent;  // in lookup order
  MemoryTable memory;

  explicit Index(int percent) {
    const std::size_t count =
        static_cast<std::size_t>(E::slotCount) * static_cast<std::size_t>(percent) / 100;
    std::vector<std::string> names = makeNames(count + 4096, static_cast<std::uint32_t>(percent));
    absent.assign(names.end() - 4096, names.end());
    names.resize(count);
    std::filesystem::create_directories(dir.path() / "MWORK");
    std::snprintf(datafiles::systemDir, sizeof datafiles::systemDir, "%s", dir.str().c_str());
    datafiles::probeShare();
    datafiles::openIndexFile(datafiles::usersIndexFile, 0);
    datafiles::openIndexFile(datafiles::aliasIndexFile, 1);
    indexPath = datafiles::usersIndexFile.path;
    aliasPath = datafiles::aliasIndexFile.path;
    // A complete file of 65521 entries, free slots included.
    std::filesystem::resize_file(dir.path() / "MWORK" / "USERS.IDX",
                                 std::uintmax_t{E::slotCount} * E::size);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto user = static_cast<std::uint16_t>(i % 65535 + 1);
      const std::int32_t slot =
          datafiles::insertName(datafiles::usersIndexFile, names[i].c_str(), user);
      if (slot == 0 || slot != memory.insert(names[i], user))
        throw std::runtime_error("the file and the plain table disagree on " + names[i]);
    }
    present = names;
    std::shuffle(present.begin(), present.end(), std::mt19937(1));
  }

  // The catalogue handles on this directory's indexes.
  void use() {
    datafiles::openRecordFile(datafiles::usersIndexFile, indexPath.c_str());
    datafiles::openRecordFile(datafiles::aliasIndexFile, aliasPath.c_str());
  }
  const std::vector<std::string>& names(bool hits) const { return hits ? present : absent; }
};

Index& indexAt(int percent) {
  static std::map<int, std::unique_ptr<Index>> indexes;
  auto& index = indexes[percent];
  if (!index) index = std::make_unique<Index>(percent);
  return *index;
}

// The search of one index one slot at a time: a locked read per slot.
std::uint16_t slotBySlotSearch(datafiles::RecordFile& index, const char* name) {
  std::int32_t s = datafiles::homeSlot(datafiles::nameHash(name));
  for (std::int32_t visited = 0; visited < E::slotCount; ++visited, s = datafiles::nextSlot(s)) {
    if (datafiles::readRecord(index, s) != datafiles::RecordStatus::Done || index.record[0] == 0)
      return datafiles::noUser;
    if (datafiles::equalFolded(datafiles::getText(index.record, E::indexName), name))
      return datafiles::getU16(index.record, E::indexUser);
  }
  return datafiles::noUser;
}

// lookupUserNumber with that search: user names, then aliases.
std::uint16_t slotBySlotLookup(const char* name) {
  const std::uint16_t user = slotBySlotSearch(datafiles::usersIndexFile, name);
  return user != datafiles::noUser ? user : slotBySlotSearch(datafiles::aliasIndexFile, name);
}

// Mean locked reads per lookup, counted at the platform seam over every name.
template <typename Lookup>
double readsPerLookup(const std::vector<std::string>& names, Lookup lookup) {
  testsupport::FaultInjector counter;
  testsupport::HookScope scope(&counter);
  for (const std::string& name : names) benchmark::DoNotOptimize(lookup(name.c_str()));
  return static_cast<double>(counter.calls(sysio::Call::Read)) / static_cast<double>(names.size());
}

// range(0): occupancy in percent; range(1): 1 for names the index holds.
void fileLookup(benchmark::State& state) {
  Index& index = indexAt(static_cast<int>(state.range(0)));
  const std::vector<std::string>& names = index.names(state.range(1) == 1);
  index.use();
  const double reads = readsPerLookup(names, datafiles::lookupUserNumber);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(datafiles::lookupUserNumber(names[i].c_str()));
    if (++i == names.size()) i = 0;
  }
  state.counters["reads/lookup"] = reads;
}

// The probe in runs and the probe one slot at a time in turn, 64 lookups of
// each per iteration, so that the drifting load of a shared machine weighs on
// both alike; the counters give each one's mean time and their ratio.
void probesInTurn(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr std::size_t batch = 64;
  Index& index = indexAt(static_cast<int>(state.range(0)));
  const std::vector<std::string>& names = index.names(state.range(1) == 1);
  index.use();
  const double slotReads = readsPerLookup(names, slotBySlotLookup);
  Clock::duration inRuns{}, slotBySlot{};
  std::size_t i = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (std::size_t k = 0; k < batch; ++k)
      benchmark::DoNotOptimize(datafiles::lookupUserNumber(names[(i + k) % names.size()].c_str()));
    const Clock::time_point between = Clock::now();
    for (std::size_t k = 0; k < batch; ++k)
      benchmark::DoNotOptimize(slotBySlotLookup(names[(i + k) % names.size()].c_str()));
    const Clock::time_point end = Clock::now();
    inRuns += between - start;
    slotBySlot += end - between;
    i = (i + batch) % names.size();
  }
  const auto meanUs = [&](Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count() /
           static_cast<double>(state.iterations() * batch);
  };
  state.counters["runs_us"] = meanUs(inRuns);
  state.counters["slot_by_slot_us"] = meanUs(slotBySlot);
  state.counters["slot_by_slot/runs"] = meanUs(slotBySlot) / meanUs(inRuns);
  state.counters["slot_by_slot_reads/lookup"] = slotReads;
}

void memoryLookup(benchmark::State& state) {
  Index& index = indexAt(static_cast<int>(state.range(0)));
  const std::vector<std::string>& names = index.names(state.range(1) == 1);
  index.memory.probes = 0;
  for (const std::string& name : names) benchmark::DoNotOptimize(index.memory.lookup(name.c_str()));
  const double perLookup =
      static_cast<double>(index.memory.probes) / static_cast<double>(names.size());
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(index.memory.lookup(names[i].c_str()));
    if (++i == names.size()) i = 0;
  }
  state.counters["entries/lookup"] = perLookup;
}

BENCHMARK(fileLookup)->ArgsProduct({{50, 90}, {1, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(probesInTurn)->ArgsProduct({{50, 90}, {1, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(memoryLookup)->ArgsProduct({{50, 90}, {1, 0}})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(
      argc, argv,
      {{"file/memory, held names at 50%", "fileLookup/50/1", "memoryLookup/50/1"},
       {"file/memory, held names at 90%", "fileLookup/90/1", "memoryLookup/90/1"},
       {"file/memory, absent names at 50%", "fileLookup/50/0", "memoryLookup/50/0"},
       {"file/memory, absent names at 90%", "fileLookup/90/0", "memoryLookup/90/0"}});
}

// Header searches on header files of 1,000 and 32,767 records: the records
// each search reads (counted at the platform seam: one read per record) against
// the bisection's bound floor(log2 count) + 1, and the time of a search against
// a straightforward scan from record 1 that finds the same record.
//
// The node ring: a put of one byte, a put of a 16-byte string and a take of
// one byte, each one read-modify-write of the node's 4096-byte record under
// one exclusive lock, against the bare cost of that: a locked read plus write
// of the record that changes nothing (and, for reference, the unlocked pair
// readRecord + writeRecord, two locks and no exclusion in between).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "datafiles/byte_locks.h"
#include "datafiles/catalogue.h"
#include "datafiles/header_lookup.h"
#include "datafiles/header_record.h"
#include "datafiles/node_record.h"
#include "datafiles/node_ring.h"
#include "testsupport/fault_injector.h"
#include "testsupport/file_bytes.h"
#include "testsupport/records.h"
#include "testsupport/temp_dir.h"

namespace {

namespace H = datafiles::HeaderRecord;
namespace N = datafiles::NodeRecord;

constexpr std::uint32_t tagKinds = 8;

// Record r has the key 10 r and the tag r mod 8. Queries alternate between
// keys the file holds and keys between two records, in shuffled order.
struct HeaderFile {
  testsupport::TempDir dir;
  std::string path;
  std::int32_t count;
  std::vector<std::int32_t> keys;

  explicit HeaderFile(std::int32_t records) : count(records) {
    std::vector<testsupport::Bytes> all;
    for (std::int32_t r = 1; r <= count; ++r)
      all.push_back(testsupport::headerRecord(10 * r, static_cast<std::uint32_t>(r) % tagKinds));
    testsupport::writeRecords(dir.at("MWORK/M0001.HDR"), all);
    std::snprintf(datafiles::systemDir, sizeof datafiles::systemDir, "%s", dir.str().c_str());
    datafiles::probeShare();  // every read locks its record, as on a live system
    datafiles::openHeaderFile(datafiles::headerFile, 1);
    path = datafiles::headerFile.path;
    for (std::int32_t r = 1; r <= count; ++r) keys.push_back(10 * r + (r % 2 == 0 ? 0 : 5));
    std::shuffle(keys.begin(), keys.end(), std::mt19937(7));
  }
  void use() const { datafiles::openRecordFile(datafiles::headerFile, path.c_str()); }
};

HeaderFile& headerFileOf(std::int32_t count) {
  static std::map<std::int32_t, std::unique_ptr<HeaderFile>> files;
  auto& file = files[count];
  if (!file) file = std::make_unique<HeaderFile>(count);
  return *file;
}

int floorLog2(std::int64_t n) {
  int bits = 0;
  for (; n > 1; n >>= 1) ++bits;
  return bits;
}

// The tag asked for lies three records after the key's own record, so that
// findHeaderWithTag scans a few records past the bisection.
std::uint32_t tagNear(std::int32_t key) {
  return static_cast<std::uint32_t>(key / 10 + 3) % tagKinds;
}

std::int32_t bisectionSearch(int which, std::int32_t key) {
  switch (which) {
    case 0:
      return datafiles::findHeader(datafiles::headerFile, key);
    case 1:
      return datafiles::findHeaderAtOrAfter(datafiles::headerFile, key);
    default:
      return datafiles::findHeaderWithTag(datafiles::headerFile, tagNear(key), key);
  }
}

// What each search must give on this file.
std::int32_t expectedRecord(int which, std::int32_t key, std::int32_t count) {
  const std::int32_t atOrAfter = (key + 9) / 10 <= count ? (key + 9) / 10 : -1;
  if (which == 0) return key % 10 == 0 ? key / 10 : -1;
  if (which == 1) return atOrAfter;
  const std::int32_t tagged = key / 10 + 3;
  return atOrAfter != -1 && tagged <= count ? tagged : -1;
}

// The straightforward way to the record findHeaderAtOrAfter gives.
std::int32_t scanAtOrAfter(std::int32_t key) {
  const std::int32_t count = datafiles::recordCount(datafiles::headerFile);
  for (std::int32_t r = 1; r <= count; ++r) {
    datafiles::readRecord(datafiles::headerFile, r);
    if (datafiles::getI32(datafiles::headerFile.record, H::headerKey) >= key) return r;
  }
  return -1;
}

// range(0): records in the file; range(1): 0 findHeader, 1 findHeaderAtOrAfter,
// 2 findHeaderWithTag.
void headerSearch(benchmark::State& state) {
  const HeaderFile& file = headerFileOf(static_cast<std::int32_t>(state.range(0)));
  const int which = static_cast<int>(state.range(1));
  file.use();
  // An untimed pass over every query, counting the records read.
  testsupport::FaultInjector counter;
  long most = 0;
  for (const std::int32_t key : file.keys) {
    testsupport::HookScope scope(&counter);
    const long before = counter.calls(sysio::Call::Read);
    if (bisectionSearch(which, key) != expectedRecord(which, key, file.count))
      state.SkipWithError("a search gave the wrong record");
    most = std::max(most, counter.calls(sysio::Call::Read) - before);
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(bisectionSearch(which, file.keys[i]));
    if (++i == file.keys.size()) i = 0;
  }
  state.counters["reads/search"] =
      static_cast<double>(counter.calls(sysio::Call::Read)) / static_cast<double>(file.keys.size());
  state.counters["most reads"] = most;
  state.counters["bound"] = floorLog2(file.count) + 1;
}

void headerScan(benchmark::State& state) {
  const HeaderFile& file = headerFileOf(static_cast<std::int32_t>(state.range(0)));
  file.use();
  std::size_t i = 0;
  long reads = 0;
  for (auto _ : state) {
    const std::int32_t r = scanAtOrAfter(file.keys[i]);
    if (r != expectedRecord(1, file.keys[i], file.count))
      state.SkipWithError("the scan gave the wrong record");
    reads += r == -1 ? file.count : r;
    if (++i == file.keys.size()) i = 0;
  }
  state.counters["reads/search"] =
      benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kAvgIterations);
}

BENCHMARK(headerSearch)->ArgsProduct({{1000, 32767}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);
BENCHMARK(headerScan)->Arg(1000)->Arg(32767)->Unit(benchmark::kMicrosecond);

// A WHOSON.DAT of four nodes; the benchmarks use node 2's queue.
constexpr std::int16_t ringNode = 2;

struct Whoson {
  testsupport::TempDir dir;
  std::string path;

  Whoson() {
    std::filesystem::create_directories(dir.path() / "MWORK");
    testsupport::writeRecords(dir.at("MWORK/WHOSON.DAT"),
                              {testsupport::nodeRecord("one"), testsupport::nodeRecord("two"),
                               testsupport::nodeRecord("three"), testsupport::nodeRecord("four")});
    std::snprintf(datafiles::systemDir, sizeof datafiles::systemDir, "%s", dir.str().c_str());
    datafiles::probeShare();
    datafiles::openWhosonFile(datafiles::whosonFile);
    path = datafiles::whosonFile.path;
  }
  void use() const { datafiles::openRecordFile(datafiles::whosonFile, path.c_str()); }
  // Empties node 2's queue (not timed).
  void empty() const {
    datafiles::updateRecord(datafiles::whosonFile, ringNode, [](std::uint8_t* record, bool) {
      datafiles::setU16(record, N::ringHead, 0);
      datafiles::setU16(record, N::ringTail, 0);
      return true;
    });
  }
};

const Whoson& whoson() {
  static const Whoson file;
  return file;
}

// Operations between two refills or emptyings of the queue; the pauses
// around those cost nothing measurable over this many operations.
constexpr int runLength = 960;

void bareLockedUpdate(benchmark::State& state) {
  whoson().use();
  for (auto _ : state)
    datafiles::updateRecord(datafiles::whosonFile, ringNode,
                            [](std::uint8_t*, bool) { return true; });
}

void bareReadThenWrite(benchmark::State& state) {
  whoson().use();
  for (auto _ : state) {
    datafiles::readRecord(datafiles::whosonFile, ringNode);
    datafiles::writeRecord(datafiles::whosonFile, ringNode);
  }
}

// range(0): bytes per put (1: nodeRingPutByte, else nodeRingPutString).
void ringPut(benchmark::State& state) {
  const Whoson& file = whoson();
  file.use();
  file.empty();
  const auto length = static_cast<std::size_t>(state.range(0));
  const std::string text(length, 'p');
  const int run = static_cast<int>(runLength / length);
  int done = 0;
  for (auto _ : state) {
    const datafiles::RingPut put =
        length == 1 ? datafiles::nodeRingPutByte(datafiles::whosonFile, ringNode, 'p')
                    : datafiles::nodeRingPutString(datafiles::whosonFile, ringNode, text.c_str());
    if (put != datafiles::RingPut::Stored) state.SkipWithError("a put was refused");
    if (++done == run) {
      state.PauseTiming();
      file.empty();
      done = 0;
      state.ResumeTiming();
    }
  }
}

void ringTake(benchmark::State& state) {
  const Whoson& file = whoson();
  file.use();
  file.empty();
  const std::string fill(runLength, 't');
  datafiles::nodeRingPutString(datafiles::whosonFile, ringNode, fill.c_str());
  int done = 0;
  for (auto _ : state) {
    if (datafiles::nodeRingGetByte(datafiles::whosonFile, ringNode) != 't')
      state.SkipWithError("a take found no byte");
    if (++done == runLength) {
      state.PauseTiming();
      datafiles::nodeRingPutString(datafiles::whosonFile, ringNode, fill.c_str());
      done = 0;
      state.ResumeTiming();
    }
  }
}

BENCHMARK(bareLockedUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(bareReadThenWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(ringPut)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(ringTake)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(
      argc, argv,
      {{"scan/findHeaderAtOrAfter, 1000 records", "headerScan/1000", "headerSearch/1000/1"},
       {"scan/findHeaderAtOrAfter, 32767 records", "headerScan/32767", "headerSearch/32767/1"},
       {"findHeaderWithTag/findHeader, 32767 records", "headerSearch/32767/2",
        "headerSearch/32767/0"},
       {"put byte/bare locked read+write", "ringPut/1", "bareLockedUpdate"},
       {"put 16-byte string/bare locked read+write", "ringPut/16", "bareLockedUpdate"},
       {"take byte/bare locked read+write", "ringTake", "bareLockedUpdate"},
       {"readRecord+writeRecord/bare locked read+write", "bareReadThenWrite", "bareLockedUpdate"}});
}

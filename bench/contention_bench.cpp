// The bulletin walk under writers: eight processes rewrite random user
// records through updateRecord while this process runs the walk back to back,
// all of them under the retry policy without its short first back-off and
// with it (set in every process). Each case first walks the system alone.
//
// The time of a case is its worst walk with writers. Counters: median walk
// with writers, idle median, their ratio, walks, the writers' updates per
// second, the writers' updates that took over 100 ms (stalls) and the
// longest one. Targets with the back-off: worst walk at most 200 ms, median
// at most 1.2 x the idle median, no stall among the writers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bbsdata/byte_locks.h"
#include "bbsdata/catalogue.h"
#include "bbsdata/file_paths.h"
#include "bbsdata/text_field.h"
#include "bbsdata/user_record.h"
#include "bench/ratio_reporter.h"
#include "bulletin/online_walk.h"
#include "sysio/child_process.h"
#include "sysio/retry_policy.h"
#include "testsupport/file_bytes.h"
#include "testsupport/sample_system.h"
#include "testsupport/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int writerCount = 8;
constexpr std::uint32_t userCount = 16384;
constexpr std::uint32_t nodeCount = 250;
constexpr auto idlePhase = std::chrono::milliseconds(1500);
constexpr auto busyPhase = std::chrono::seconds(4);
constexpr auto stallThreshold = std::chrono::milliseconds(100);

double millisecondsOf(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// Opens the system as a node would, waiting under the given policy.
void enterSystem(const std::string& systemDir, const sysio::RetryPolicy& policy) {
  bbsdata::copyBounded(bbsdata::systemDir, sizeof bbsdata::systemDir, systemDir);
  bbsdata::probeShare();
  sysio::setRetryPolicy(policy);
}

struct WriterTally {
  long writes = 0;
  long stalls = 0;
  double longestMs = 0;
};

// One writer: from the go file on, for the busy phase, one read-modify-write
// of a random user record after another; the tally goes to resultPath.
int runWriter(const std::string& systemDir, const sysio::RetryPolicy& policy, int id,
              const std::string& goPath, const std::string& resultPath) {
  enterSystem(systemDir, policy);
  bbsdata::RecordFile users(bbsdata::recordSize::users);
  bbsdata::openUsersFile(users);
  const std::int32_t count = bbsdata::recordCount(users);
  if (count <= 0) return 1;
  std::mt19937 random(static_cast<std::uint32_t>(id) + 1);
  while (bbsdata::fileExists(goPath.c_str()) == 0) sysio::sleepMilliseconds(1);
  WriterTally t;
  const Clock::time_point end = Clock::now() + busyPhase;
  for (Clock::time_point now = Clock::now(); now < end;) {
    const auto n = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(count)) + 1;
    bbsdata::updateRecord(users, n, [](std::uint8_t* record, bool present) {
      constexpr bbsdata::Field count = bbsdata::UserRecord::activityCount;
      if (present) bbsdata::setU32(record, count, bbsdata::getU32(record, count) + 1);
      return present;
    });
    const Clock::time_point after = Clock::now();
    ++t.writes;
    if (after - now > stallThreshold) ++t.stalls;
    t.longestMs = std::max(t.longestMs, millisecondsOf(after - now));
    now = after;
  }
  bbsdata::closeRecordFile(users);
  std::ofstream(resultPath) << t.writes << ' ' << t.stalls << ' ' << t.longestMs;
  return 0;
}

// The walk's durations in milliseconds, back to back for the phase.
std::vector<double> walkFor(Clock::duration phase) {
  bbsdata::RecordFile users(bbsdata::recordSize::users), whoson(bbsdata::recordSize::whoson);
  bbsdata::openUsersFile(users);
  bbsdata::openWhosonFile(whoson);
  const std::int32_t userRecords = bbsdata::recordCount(users);
  const std::int32_t nodes = bbsdata::recordCount(whoson);
  std::vector<double> runs;
  const Clock::time_point end = Clock::now() + phase;
  for (Clock::time_point now = Clock::now(); now < end;) {
    benchmark::DoNotOptimize(
        bulletin::walkOnline(whoson, nodes, users, userRecords, bulletin::NameMode::NoAlias));
    const Clock::time_point after = Clock::now();
    runs.push_back(millisecondsOf(after - now));
    now = after;
  }
  bbsdata::closeRecordFile(users);
  bbsdata::closeRecordFile(whoson);
  return runs;
}

// range(0): 1 with the short first back-off, 0 with the one-second steps only.
void walkUnderWriters(benchmark::State& state) {
  sysio::RetryPolicy policy;
  if (state.range(0) == 0) policy.backOffMs.clear();
  testsupport::TempDir dir;
  testsupport::writeSampleSystem(testsupport::largeSystem(userCount, nodeCount, 40, 11),
                                 dir.str(), "");
  const sysio::RetryPolicy saved = sysio::retryPolicy();
  enterSystem(dir.str(), policy);
  const std::string goPath = dir.at("go");

  std::vector<double> idle, busy;
  WriterTally writers;
  for (auto _ : state) {
    idle = walkFor(idlePhase);
    std::vector<int> children;
    for (int w = 0; w < writerCount; ++w)
      children.push_back(sysio::test::spawnChild([&, w] {
        return runWriter(dir.str(), policy, w, goPath, dir.at("result." + std::to_string(w)));
      }));
    testsupport::writeText(goPath, "");
    busy = walkFor(busyPhase);
    for (int w = 0; w < writerCount; ++w) {
      if (sysio::test::waitChild(children[static_cast<std::size_t>(w)]) != 0)
        state.SkipWithError("a writer failed");
      std::ifstream result(dir.at("result." + std::to_string(w)));
      WriterTally t;
      result >> t.writes >> t.stalls >> t.longestMs;
      writers.writes += t.writes;
      writers.stalls += t.stalls;
      writers.longestMs = std::max(writers.longestMs, t.longestMs);
    }
    std::remove(goPath.c_str());
    state.SetIterationTime(*std::max_element(busy.begin(), busy.end()) / 1000);
  }
  sysio::setRetryPolicy(saved);

  const double idleMedian = median(idle), busyMedian = median(busy);
  state.counters["median_ms"] = busyMedian;
  state.counters["idle_median_ms"] = idleMedian;
  state.counters["median/idle"] = idleMedian > 0 ? busyMedian / idleMedian : 0;
  state.counters["walks"] = static_cast<double>(busy.size());
  state.counters["writes/s"] = static_cast<double>(writers.writes) /
                               std::chrono::duration<double>(busyPhase).count();
  state.counters["stalls>100ms"] = static_cast<double>(writers.stalls);
  state.counters["longest_write_ms"] = writers.longestMs;
}

BENCHMARK(walkUnderWriters)
    ->ArgName("backoff")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv,
                              {{"worst walk, one-second steps / back-off",
                                "walkUnderWriters/backoff:0/iterations:1/manual_time",
                                "walkUnderWriters/backoff:1/iterations:1/manual_time"}});
}

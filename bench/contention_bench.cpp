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
#include <string>
#include <vector>

#include "bench/host_writers.h"
#include "bench/ratio_reporter.h"
#include "bulletin/online_walk.h"
#include "datafiles/catalogue.h"
#include "sysio/retry_policy.h"
#include "testsupport/sample_system.h"
#include "testsupport/temp_dir.h"

namespace {

using bench::Clock;
using bench::millisecondsOf;

constexpr int writerCount = 8;
constexpr std::uint32_t userCount = 16384;
constexpr std::uint32_t nodeCount = 250;
constexpr auto idlePhase = std::chrono::milliseconds(1500);
constexpr auto busyPhase = std::chrono::seconds(4);

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The walk's durations in milliseconds, back to back for the phase.
std::vector<double> walkFor(Clock::duration phase) {
  datafiles::RecordFile users(datafiles::recordSize::users), whoson(datafiles::recordSize::whoson);
  datafiles::openUsersFile(users);
  datafiles::openWhosonFile(whoson);
  const std::int32_t userRecords = datafiles::recordCount(users);
  const std::int32_t nodes = datafiles::recordCount(whoson);
  std::vector<double> runs;
  const Clock::time_point end = Clock::now() + phase;
  for (Clock::time_point now = Clock::now(); now < end;) {
    benchmark::DoNotOptimize(
        bulletin::walkOnline(whoson, nodes, users, userRecords, bulletin::NameMode::NoAlias));
    const Clock::time_point after = Clock::now();
    runs.push_back(millisecondsOf(after - now));
    now = after;
  }
  datafiles::closeRecordFile(users);
  datafiles::closeRecordFile(whoson);
  return runs;
}

// range(0): 1 with the short first back-off, 0 with the one-second steps only.
void walkUnderWriters(benchmark::State& state) {
  sysio::RetryPolicy policy;
  if (state.range(0) == 0) policy.backOffMs.clear();
  testsupport::TempDir dir;
  testsupport::writeSampleSystem(testsupport::largeSystem(userCount, nodeCount, 40, 11), dir.str(),
                                 "");
  const sysio::RetryPolicy saved = sysio::retryPolicy();
  bench::enterSystem(dir.str(), policy);

  std::vector<double> idle, busy;
  bench::WriterTally writers;
  for (auto _ : state) {
    idle = walkFor(idlePhase);
    bench::HostWriters nodes(writerCount, dir.str(), policy, busyPhase);
    nodes.go();
    busy = walkFor(busyPhase);
    if (!nodes.finish(writers)) state.SkipWithError("a writer failed");
    state.SetIterationTime(*std::max_element(busy.begin(), busy.end()) / 1000);
  }
  sysio::setRetryPolicy(saved);

  const double idleMedian = median(idle), busyMedian = median(busy);
  state.counters["median_ms"] = busyMedian;
  state.counters["idle_median_ms"] = idleMedian;
  state.counters["median/idle"] = idleMedian > 0 ? busyMedian / idleMedian : 0;
  state.counters["walks"] = static_cast<double>(busy.size());
  state.counters["writes/s"] =
      static_cast<double>(writers.writes) / std::chrono::duration<double>(busyPhase).count();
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

// bbsdata's index check against its index rebuild --quiet, as whole
// processes on one generated system with full indexes (65,535 users, the
// most a lookup can tell apart: each index holds 65,521 names). A check
// that searched the file once per user slowed down far faster than the
// index grew; read once and searched in memory it should stay within twice
// the rebuild that wrote the same indexes. The ratio is taken in one run.
//
//   index_check_bench [--benchmark_...]

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "sysio/testing/child_process.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr const char* users = "65535";

// Runs a program to its end with its output thrown away; statuses other
// than those allowed end the benchmark, since its time would measure nothing.
void run(const std::vector<std::string>& command, const std::string& dir,
         std::vector<int> allowed = {0}) {
  const std::string err = dir + "/stderr.txt";
  const int child = sysio::test::startProgram(command, dir, "/dev/null", err);
  const int status = child < 0 ? -1 : sysio::test::waitChild(child);
  for (const int ok : allowed)
    if (status == ok) return;
  throw std::runtime_error(command[0] + " exited with " + std::to_string(status) + ": " +
                           testsupport::readText(err));
}

struct FullSystem {
  testsupport::TempDir dir;
  std::string system = dir.str() + "/bbs";
  FullSystem() {
    run({GENERATOR_BINARY, "--users", users, "--nodes", "10", system}, dir.str());
    run({BBSDATA_BINARY, "--system", system, "index", "rebuild", "--quiet"}, dir.str());
  }
};

const FullSystem& fullSystem() {
  static const FullSystem system;
  return system;
}

void indexCheck(benchmark::State& state) {
  const FullSystem& s = fullSystem();
  // Status 1: the names beyond a full table are reported as not found.
  for (auto _ : state)
    run({BBSDATA_BINARY, "--system", s.system, "index", "check"}, s.dir.str(), {0, 1});
}

void indexRebuildQuiet(benchmark::State& state) {
  const FullSystem& s = fullSystem();
  for (auto _ : state)
    run({BBSDATA_BINARY, "--system", s.system, "index", "rebuild", "--quiet"}, s.dir.str());
}

BENCHMARK(indexCheck)->Name("indexCheck/65535")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(indexRebuildQuiet)
    ->Name("indexRebuildQuiet/65535")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench::runWithRatios(
      argc, argv,
      {{"index check / index rebuild --quiet at 65535 users", "indexCheck/65535/real_time",
        "indexRebuildQuiet/65535/real_time"}});
}

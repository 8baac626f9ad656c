// The bulletin walk on generated systems of 250 nodes none of which matches,
// so every user record is visited: the plain walk (one locked read per node
// and user) against ours at 8,192 users, and ours against the floor (an
// unlocked pass over the same bytes, same folding and hashing) at 65,535.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

#include "bench/ratio_reporter.h"
#include "bulletin/online_walk.h"
#include "datafiles/byte_locks.h"
#include "datafiles/catalogue.h"
#include "datafiles/user_record.h"
#include "sysio/page_buffer.h"
#include "sysio/stream.h"
#include "testsupport/naive_walk.h"
#include "testsupport/sample_system.h"
#include "testsupport/temp_dir.h"

namespace {

// Times one job, matching user records against node records, in three ways over the same generated
// files. Each benchmark fetches its system from a cache keyed by user count, so building the files
// falls outside the timed loop and the two sides of a ratio read identical bytes. The names
// registered at the end are what main uses to pair the results.
constexpr std::uint32_t nodeCount = 250;

// One generated system per user count, opened through the catalogue.
struct System {
  testsupport::TempDir dir;
  datafiles::RecordFile users{datafiles::recordSize::users};
  datafiles::RecordFile whoson{datafiles::recordSize::whoson};
  std::int32_t userCount = 0, nodes = 0;

  explicit System(std::uint32_t n) {
    testsupport::writeSampleSystem(testsupport::largeSystem(n, nodeCount, 0, 7), dir.str(), "");
    std::snprintf(datafiles::systemDir, sizeof datafiles::systemDir, "%s", dir.str().c_str());
    datafiles::probeShare();
    datafiles::openUsersFile(users);
    datafiles::openWhosonFile(whoson);
    userCount = datafiles::recordCount(users);
    nodes = datafiles::recordCount(whoson);
  }
  ~System() {
    datafiles::closeRecordFile(users);
    datafiles::closeRecordFile(whoson);
  }
};

// Built on first request and kept until the program exits. The map holds pointers, so a returned
// reference stays valid when another size is added.
System& systemOf(std::uint32_t users) {
  static std::map<std::uint32_t, std::unique_ptr<System>> systems;
  auto& s = systems[users];
  if (!s) s = std::make_unique<System>(users);
  return *s;
}

void naiveWalk(benchmark::State& state) {
  System& s = systemOf(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(testsupport::walkOnlineNaive(s.whoson, s.nodes, s.users, s.userCount,
                                                          bulletin::NameMode::NoAlias));
}

void ourWalk(benchmark::State& state) {
  System& s = systemOf(static_cast<std::uint32_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(
        bulletin::walkOnline(s.whoson, s.nodes, s.users, s.userCount, bulletin::NameMode::NoAlias));
  state.SetBytesProcessed(state.iterations() * s.userCount * 1024);
}

// The floor: the same matcher fed from plain unlocked 64 KiB reads.
void floorPass(benchmark::State& state) {
  System& s = systemOf(static_cast<std::uint32_t>(state.range(0)));
  constexpr std::size_t run = 64 * 1024;
  const sysio::PageBuffer buffer = sysio::allocatePageBuffer(run);
  for (auto _ : state) {
    bulletin::OnlineMatcher matcher(bulletin::NameMode::NoAlias);
    sysio::Stream* nodes = sysio::openStream(s.whoson.path, "rb", sysio::Share::DenyNone).stream;
    for (std::size_t got; (got = sysio::read(nodes, buffer.get(), run)) > 0;)
      for (std::size_t off = 0; off + 4096 <= got; off += 4096)
        matcher.offerNode(buffer.get() + off);
    sysio::closeStream(nodes);
    sysio::Stream* users = sysio::openStream(s.users.path, "rb", sysio::Share::DenyNone).stream;
    for (std::size_t got; (got = sysio::read(users, buffer.get(), run)) > 0;)
      for (std::size_t off = 0; off + 1024 <= got; off += 1024)
        matcher.offerUser(buffer.get() + off);
    sysio::closeStream(users);
    benchmark::DoNotOptimize(matcher.lines());
  }
  state.SetBytesProcessed(state.iterations() * s.userCount * 1024);
}

// One plain walk makes about 250 x 8,192 = 2,048,000 locked reads, hence the fixed two iterations.
BENCHMARK(naiveWalk)->Arg(8192)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(ourWalk)->Arg(8192)->Arg(65535)->Unit(benchmark::kMillisecond);
BENCHMARK(floorPass)->Arg(65535)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // These strings must equal the generated benchmark names, including the "/iterations:2" suffix,
  // so a changed Arg or Iterations has to be repeated here.
  return bench::runWithRatios(
      argc, argv,
      {{"naive/ours at 8192 users (target >= 100)", "naiveWalk/8192/iterations:2", "ourWalk/8192"},
       {"ours/floor at 65535 users (target <= 2)", "ourWalk/65535", "floorPass/65535"}});
}

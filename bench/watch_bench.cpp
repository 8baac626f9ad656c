// tarvelin --watch against the minute timer, in one run, on a generated
// system (USERS x NODES, half the nodes online):
//
// (a) A node's change of its user name to the bulletin replaced, while
//     eight host-style writers rewrite random user records (a refused lock
//     waits 1000 ms, as the host's nodes wait). The watch: measured from the
//     node's record holding the name to the bulletin showing it; the node's
//     own write, which waits a second when a walk holds its record, is timed
//     apart. The timer: the time a
//     plain run takes under the same writers, measured, plus the wait for
//     the next minute's tick from a moment drawn at random in the minute.
// (b) CPU while nothing changes, of a watch that the host notifies and of
//     one that polls, each over IDLE seconds (its start and first walk
//     included), from the rusage of the watching process; against the timer's
//     one plain run a minute.
// (c) Writes of a bulletin whose text did not change: messages put into a
//     node's ring (each seen to start a walk), counted by a watcher of the
//     bulletin; and plain runs over unchanged files.
//
//   watch_bench [--users 4096] [--nodes 64] [--changes 40] [--idle 60] [--messages 20]

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/host_writers.h"
#include "datafiles/catalogue.h"
#include "datafiles/node_record.h"
#include "datafiles/node_ring.h"
#include "sysio/file_watch.h"
#include "sysio/retry_policy.h"
#include "sysio/testing/child_process.h"
#include "testsupport/environment_change.h"
#include "testsupport/file_bytes.h"
#include "testsupport/sample_system.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::millisecondsOf;

constexpr int writerCount = 8;
constexpr auto deadline = std::chrono::seconds(30);

struct Options {
  std::uint32_t users = 4096;
  std::uint32_t nodes = 64;
  int changes = 40;
  int idleSeconds = 60;
  int messages = 20;
};

// The host's nodes: one-second steps after a refused lock, no short back-off.
sysio::RetryPolicy hostPolicy() {
  sysio::RetryPolicy p;
  p.backOffMs.clear();
  return p;
}

double percentile(std::vector<double> v, double share) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(share * static_cast<double>(v.size() - 1) + 0.5)];
}

// A system in dir with its TARVELIN.CFG and the bulletin beside it.
testsupport::SampleSystem makeSystem(const Options& o, const std::string& dir) {
  testsupport::SampleSystem s = testsupport::largeSystem(o.users, o.nodes, o.nodes / 2, 7);
  s.bulletinPath = dir + "/ONLINE.TXT";
  testsupport::writeSampleSystem(s, dir, dir);
  return s;
}

bool waitUntil(const std::function<bool()>& done) {
  const Clock::time_point end = Clock::now() + deadline;
  while (!done()) {
    if (Clock::now() > end) return false;
    sysio::sleepMilliseconds(1);
  }
  return true;
}

bool shows(const std::string& bulletin, const std::string& text) {
  return fs::exists(bulletin) && testsupport::readText(bulletin).find(text) != std::string::npos;
}

class Watch {
 public:
  Watch(const std::string& dir, bool polling) {
    {
      const testsupport::EnvironmentChange method(
          {polling ? "TARVELIN_WATCH=poll" : "TARVELIN_WATCH"});
      child_ = sysio::test::startProgram({TARVELIN_BINARY, "--watch"}, dir, dir + "/watch.out",
                                         dir + "/watch.err");
    }
    if (child_ < 0) throw std::runtime_error("cannot start tarvelin --watch");
    if (!waitUntil([&] { return shows(dir + "/ONLINE.TXT", "@PAUSE@"); }))
      throw std::runtime_error("the watch wrote no bulletin");
  }
  ~Watch() {
    if (child_ >= 0) stop();
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  // Ends it as a service manager does; its CPU seconds, user and system.
  double stop() {
    sysio::test::stopChild(child_, sysio::test::StopSignal::Terminate);
    const sysio::test::ChildUsage usage = sysio::test::waitChildUsage(child_);
    child_ = -1;
    if (usage.status != 0)
      throw std::runtime_error("the watch ended with " + std::to_string(usage.status));
    return usage.userSeconds + usage.systemSeconds;
  }

 private:
  int child_ = -1;
};

struct PlainRun {
  double ms = 0;
  double cpuSeconds = 0;
};

PlainRun plainRun(const std::string& dir) {
  const Clock::time_point start = Clock::now();
  const int child =
      sysio::test::startProgram({TARVELIN_BINARY}, dir, dir + "/plain.out", dir + "/plain.err");
  const sysio::test::ChildUsage usage = sysio::test::waitChildUsage(child);
  if (usage.status != 0) throw std::runtime_error("a plain run failed");
  return {millisecondsOf(Clock::now() - start), usage.userSeconds + usage.systemSeconds};
}

// A node's caller changes, written as the node writes its record.
void setNodeUser(datafiles::RecordFile& whoson, std::int32_t node, const std::string& name) {
  datafiles::updateRecord(whoson, node, [&](std::uint8_t* record, bool) {
    return datafiles::setText(record, datafiles::NodeRecord::nodeUserName, name);
  });
}

// (a): latencies of the watch, then plain runs under the same writers.
void nodeChanges(const Options& o) {
  testsupport::TempDir dir;
  const testsupport::SampleSystem s = makeSystem(o, dir.str());
  const std::string bulletin = dir.at("ONLINE.TXT");
  bench::enterSystem(dir.str(), hostPolicy());
  datafiles::RecordFile whoson(datafiles::recordSize::whoson);
  datafiles::openWhosonFile(whoson);

  const int plainRuns = 5;
  bench::HostWriters writers(writerCount, dir.str(), hostPolicy(), std::chrono::hours(1));
  std::vector<double> watchMs, nodeWaitMs;
  {
    Watch watch(dir.str(), false);
    writers.go();
    std::mt19937 random(3);
    const auto node = static_cast<std::int32_t>(o.nodes);  // one of the idle half
    for (int i = 0; i < o.changes; ++i) {
      const std::string& name = s.users[random() % s.users.size()].realName;
      const Clock::time_point asked = Clock::now();
      setNodeUser(whoson, node, name);
      // From the moment the record holds the name; the node's own wait for
      // its lock, which a walk reading WHOSON.DAT may hold, is told apart.
      const Clock::time_point start = Clock::now();
      nodeWaitMs.push_back(millisecondsOf(start - asked));
      const std::string line = "@X0A" + name;
      if (!waitUntil([&] { return shows(bulletin, line); }))
        throw std::runtime_error("the watch never listed " + name);
      watchMs.push_back(millisecondsOf(Clock::now() - start));
      setNodeUser(whoson, node, "");
      if (!waitUntil([&] { return !shows(bulletin, line); }))
        throw std::runtime_error("the watch never dropped " + name);
      sysio::sleepMilliseconds(100 + static_cast<int>(random() % 300));
    }
  }
  std::vector<double> runMs;
  for (int i = 0; i < plainRuns; ++i) runMs.push_back(plainRun(dir.str()).ms);
  datafiles::closeRecordFile(whoson);

  // A change at a moment u of the minute waits for the next tick, then a run.
  std::mt19937 moments(5);
  std::vector<double> timerMs;
  for (int i = 0; i < o.changes; ++i)
    timerMs.push_back(60000.0 * std::uniform_real_distribution<double>(0, 1)(moments) +
                      runMs[static_cast<std::size_t>(i) % runMs.size()]);

  const double watchMedian = percentile(watchMs, 0.5), watchWorst = percentile(watchMs, 1);
  const double timerMedian = percentile(timerMs, 0.5), timerWorst = percentile(timerMs, 1);
  std::printf(
      "(a) a node's change to the bulletin replaced, %d changes, %d writers, %u users, %u nodes\n",
      o.changes, writerCount, o.users, o.nodes);
  std::printf(
      "    watch: median %.1f ms, 90%% %.1f ms, worst %.1f ms (goal: median <= 100, worst <= "
      "1000)\n",
      watchMedian, percentile(watchMs, 0.9), watchWorst);
  std::printf(
      "    timer: median %.1f ms, worst %.1f ms (plain run under the writers: median %.1f ms)\n",
      timerMedian, timerWorst, percentile(runMs, 0.5));
  std::printf(
      "    the node's write of its record: median %.2f ms, worst %.1f ms, %ld of %d over 100 ms\n",
      percentile(nodeWaitMs, 0.5), percentile(nodeWaitMs, 1),
      static_cast<long>(
          std::count_if(nodeWaitMs.begin(), nodeWaitMs.end(), [](double ms) { return ms > 100; })),
      o.changes);
  std::printf("ratio median, timer / watch: %.0f\n", timerMedian / watchMedian);
  std::printf("ratio worst, timer / watch: %.0f\n", timerWorst / watchWorst);
}

// (b): CPU of idle watches, notified and polling, side by side.
void idleCpu(const Options& o) {
  testsupport::TempDir notifiedDir, pollingDir;
  makeSystem(o, notifiedDir.str());
  makeSystem(o, pollingDir.str());
  const PlainRun run = plainRun(notifiedDir.str());
  Watch notified(notifiedDir.str(), false), polling(pollingDir.str(), true);
  sysio::sleepMilliseconds(o.idleSeconds * 1000);
  const double notifiedCpu = notified.stop(), pollingCpu = polling.stop();
  const auto share = [&](double cpu) { return 100.0 * cpu / o.idleSeconds; };
  std::printf("(b) CPU over %d s while nothing changes (start and first walk included)\n",
              o.idleSeconds);
  std::printf("    watch, notified: %.4f s = %.4f%% of a core (goal < 0.1%%)\n", notifiedCpu,
              share(notifiedCpu));
  std::printf("    watch, polling:  %.4f s = %.4f%% of a core\n", pollingCpu, share(pollingCpu));
  std::printf("    timer: one plain run a minute, %.4f s = %.4f%% of a core\n",
              run.cpuSeconds * o.idleSeconds / 60, share(run.cpuSeconds * o.idleSeconds / 60));
  std::printf("ratio CPU, timer / notified watch: %.2f\n",
              notifiedCpu > 0 ? run.cpuSeconds * o.idleSeconds / 60 / notifiedCpu : 0);
}

// (c): messages between nodes. Each walk makes the SYSDAT1.DAT it finds
// missing, so it is seen to begin; once the walk after a message has begun,
// the one before has ended, and the bulletin's time, set an hour back, tells
// whether it wrote. Then plain runs over files that no longer change.
void unchangedWrites(const Options& o) {
  testsupport::TempDir dir;
  makeSystem(o, dir.str());
  const std::string bulletin = dir.at("ONLINE.TXT"), sysdat = dir.at("SYSDAT1.DAT");
  bench::enterSystem(dir.str(), hostPolicy());
  datafiles::RecordFile whoson(datafiles::recordSize::whoson);
  datafiles::openWhosonFile(whoson);
  int rewrites = 0;
  {
    Watch watch(dir.str(), false);
    if (!waitUntil([&] { return fs::exists(sysdat); })) throw std::runtime_error("no first walk");
    fs::file_time_type old{};
    for (int i = 0; i <= o.messages; ++i) {
      if (i > 0 && fs::last_write_time(bulletin) != old) ++rewrites;
      fs::last_write_time(bulletin, fs::file_time_type::clock::now() - std::chrono::hours(1));
      old = fs::last_write_time(bulletin);
      fs::remove(sysdat);
      datafiles::nodeRingPutString(whoson, 1, "Chat later?");
      if (!waitUntil([&] { return fs::exists(sysdat); }))
        throw std::runtime_error("no walk followed a message");
    }
  }
  datafiles::closeRecordFile(whoson);
  const int plainRuns = 5;
  plainRun(dir.str());
  fs::last_write_time(bulletin, fs::file_time_type::clock::now() - std::chrono::hours(1));
  const fs::file_time_type before = fs::last_write_time(bulletin);
  int written = 0;
  for (int i = 0; i < plainRuns; ++i) {
    plainRun(dir.str());
    if (fs::last_write_time(bulletin) != before) ++written;
  }
  std::printf("(c) writes of a bulletin whose text did not change\n");
  std::printf("    watch: %d of %d walks after ring messages wrote it (goal: none)\n", rewrites,
              o.messages);
  std::printf("    plain runs over unchanged files: %d of %d wrote it (each wrote it before)\n",
              written, plainRuns);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app("tarvelin --watch against the minute timer");
  app.add_option("--users", o.users, "users in the generated system");
  app.add_option("--nodes", o.nodes, "nodes in the generated system");
  app.add_option("--changes", o.changes, "node changes timed");
  app.add_option("--idle", o.idleSeconds, "seconds the idle watches wait");
  app.add_option("--messages", o.messages, "ring messages sent");
  CLI11_PARSE(app, argc, argv);
  if (!sysio::test::canCopyProcess()) {
    std::fprintf(stderr,
                 "watch_bench: the writers are copies of this process; this host makes none\n");
    return 1;
  }
  try {
    unchangedWrites(o);
    nodeChanges(o);
    idleCpu(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "watch_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}

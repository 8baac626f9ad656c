// tarvelin and bbsdata's listings as whole processes against the physical
// floor: floor_reader, a program that reads the same files in 64 KiB
// positioned reads and does nothing else. Systems of users x nodes, 80% of
// the nodes naming users spread through the file (the last of them the last
// user), so that the bulletin reads every user. Each program runs once to warm
// the page cache, then in turn with the floor and the locked floor (the same
// reads, each under the shared lock of its bytes that the record walk takes);
// the tables give the medians, the ratios of the medians, and each program's
// own peak resident memory, so that a listing whose memory grows with the
// records shows. The locked floor tells what the locks alone cost.
//
//   whole_process_bench [--runs 3] [--users 8192,65535,200000] [--nodes 10,250,1000]

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "sysio/testing/child_process.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr double matchingShare = 0.8;

using Command = std::vector<std::string>;

struct Run {
  double milliseconds = 0;
  long peakKiB = 0;
};

// One run in dir with standard output thrown away; a failed run ends the
// benchmark, since its time would measure nothing.
Run runOnce(const Command& command, const std::string& dir, const std::string& errPath) {
  const auto start = std::chrono::steady_clock::now();
  const int child = sysio::test::startProgram(command, dir, "/dev/null", errPath);
  if (child < 0) throw std::runtime_error("cannot start " + command[0]);
  const sysio::test::ChildUsage usage = sysio::test::waitChildUsage(child);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (usage.status != 0)
    throw std::runtime_error(command[0] + " exited with " + std::to_string(usage.status) + ": " +
                             testsupport::readText(errPath));
  return {took.count(), usage.peakResidentKiB};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Comparison {
  double program = 0, floor = 0, lockedFloor = 0;  // medians, ms
  long peakKiB = 0, floorPeakKiB = 0;              // the largest of each
};

// The program, the floor and the locked floor in turn, so that a drift of the
// machine's speed meets all three alike. floor is floor_reader and its files.
Comparison compare(const Command& program, const Command& floor, const std::string& dir,
                   const std::string& errPath, int runs) {
  Command lockedFloor = floor;
  lockedFloor.insert(lockedFloor.begin() + 1, "--locked");
  for (const Command* warm : {&program, &floor, static_cast<const Command*>(&lockedFloor)})
    runOnce(*warm, dir, errPath);
  std::vector<double> a, b, l;
  Comparison c;
  for (int i = 0; i < runs; ++i) {
    const Run p = runOnce(program, dir, errPath);
    a.push_back(p.milliseconds);
    c.peakKiB = std::max(c.peakKiB, p.peakKiB);
    const Run f = runOnce(floor, dir, errPath);
    b.push_back(f.milliseconds);
    c.floorPeakKiB = std::max(c.floorPeakKiB, f.peakKiB);
    l.push_back(runOnce(lockedFloor, dir, errPath).milliseconds);
  }
  c.program = median(a);
  c.floor = median(b);
  c.lockedFloor = median(l);
  return c;
}

struct Row {
  std::uint32_t users = 0, nodes = 0;
  std::string program;
  Comparison c;
  std::string target;
};

void printTable(const char* title, int runs, const std::vector<Row>& rows) {
  std::printf("\n%s, medians of %d runs in turn with the floors\n", title, runs);
  std::printf("%8s %6s  %-14s %9s %9s %7s  %-6s %9s %7s %9s %9s\n", "users", "nodes", "program",
              "ms", "floor ms", "ratio", "target", "locked ms", "ratio", "peak KiB", "floor KiB");
  for (const Row& r : rows)
    std::printf("%8u %6u  %-14s %9.2f %9.2f %7.2f  %-6s %9.2f %7.2f %9ld %9ld\n",
                static_cast<unsigned>(r.users), static_cast<unsigned>(r.nodes), r.program.c_str(),
                r.c.program, r.c.floor, r.c.program / r.c.floor, r.target.c_str(), r.c.lockedFloor,
                r.c.program / r.c.lockedFloor, r.c.peakKiB, r.c.floorPeakKiB);
}

struct Options {
  int runs = 3;
  std::vector<std::uint32_t> users{8192, 65535, 200000};
  std::vector<std::uint32_t> nodes{10, 250, 1000};
  std::string tarvelin = TARVELIN_BINARY, bbsdata = BBSDATA_BINARY, floor = FLOOR_READER_BINARY,
              generator = GENERATOR_BINARY;
};

// The bulletin must list every matching node, or the run measured a walk
// that stopped early or matched nothing.
void checkBulletin(const std::string& path, std::uint32_t nodes) {
  const std::string text = testsupport::readText(path);
  std::size_t lines = 0;
  for (std::size_t at = text.find("@X0A"); at != std::string::npos; at = text.find("@X0A", at + 1))
    ++lines;
  const auto expected = static_cast<std::size_t>(std::llround(matchingShare * nodes));
  if (lines != expected)
    throw std::runtime_error(path + " lists " + std::to_string(lines) + " nodes, not " +
                             std::to_string(expected));
}

// The bbsdata listings at one size, each against the floor of the files it reads.
void measureListings(const Options& o, const std::string& dir, const std::string& errPath,
                     std::uint32_t users, std::uint32_t nodes, std::vector<Row>& rows) {
  const std::string usersDat = dir + "/MWORK/USERS.DAT", whosonDat = dir + "/MWORK/WHOSON.DAT";
  struct Listing {
    const char* label;
    Command args;
    Command floorFiles;
    const char* target;
  };
  const Listing listings[] = {
      {"users", {"users"}, {usersDat}, "<= 2"},
      {"--json users", {"--json", "users"}, {usersDat}, "<= 4"},
      {"nodes", {"nodes"}, {whosonDat}, "<= 2"},
      {"--json nodes", {"--json", "nodes"}, {whosonDat}, "<= 4"},
      {"whoson", {"whoson"}, {whosonDat, usersDat}, ""},
      {"--json whoson", {"--json", "whoson"}, {whosonDat, usersDat}, ""},
  };
  for (const Listing& l : listings) {
    Command program{o.bbsdata, "--system", dir};
    program.insert(program.end(), l.args.begin(), l.args.end());
    Command floor{o.floor};
    floor.insert(floor.end(), l.floorFiles.begin(), l.floorFiles.end());
    const Comparison c = compare(program, floor, dir, errPath, o.runs);
    rows.push_back({users, nodes, l.label, c, l.target});
  }
}

void measure(const Options& o) {
  std::vector<Row> bulletinRows, listingRows;
  for (const std::uint32_t users : o.users) {
    // One directory per user count, the system rewritten for each node count.
    const testsupport::TempDir root;
    const std::string dir = root.at("bbs"), errPath = root.at("stderr.txt");
    for (const std::uint32_t nodes : o.nodes) {
      std::fprintf(stderr, "%u users, %u nodes\n", static_cast<unsigned>(users),
                   static_cast<unsigned>(nodes));
      // Generated by the tool in its own process: a child's peak memory
      // counts what it had from the fork, so this process stays small.
      runOnce({o.generator, "--users", std::to_string(users), "--nodes", std::to_string(nodes),
               "--matching", std::to_string(matchingShare), dir},
              root.str(), errPath);
      const Command floor{o.floor, dir + "/MWORK/WHOSON.DAT", dir + "/MWORK/USERS.DAT"};
      const Comparison c = compare({o.tarvelin}, floor, dir, errPath, o.runs);
      checkBulletin(dir + "/ONLINE.TXT", nodes);
      bulletinRows.push_back({users, nodes, "tarvelin", c, users <= 8192 ? "<= 2" : "<= 1.5"});
    }
    // The listings at the last node count, which the directory now holds.
    measureListings(o, dir, errPath, users, o.nodes.back(), listingRows);
  }
  printTable("tarvelin against the floor (WHOSON.DAT and USERS.DAT)", o.runs, bulletinRows);
  printTable("bbsdata listings against the floor (the files each reads), output to /dev/null",
             o.runs, listingRows);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"tarvelin and bbsdata's listings as whole processes against the physical floor"};
  app.add_option("--runs", o.runs, "Runs of each program after its warming run")
      ->check(CLI::Range(1, 99));
  app.add_option("--users", o.users, "User counts")->delimiter(',');
  app.add_option("--nodes", o.nodes, "Node counts")->delimiter(',');
  CLI11_PARSE(app, argc, argv);
  try {
    measure(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "whole_process_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}

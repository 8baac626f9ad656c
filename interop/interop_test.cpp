// interop_test: the Linux build's bbsdata and tarvelin and the Windows
// build's bbsdata.exe and tarvelin.exe under Wine, at the same moment, on one
// generated system whose one TARVELIN.CFG both read (DOS paths on drive Z:,
// which is / under Wine and dropped on Linux). It proves that the two hosts'
// locks meet: Wine turns LockFileEx into classic fcntl locks on the Linux
// file, which conflict with the Linux build's open-file-description locks,
// so a record change made on one host never interleaves with one made on the
// other. Checked at the end:
//
// - senders on both hosts put numbered texts into one node's ring while one
//   receiver takes them: every text arrives once, whole, and in its sender's
//   order, and the ring is empty;
// - pending add from both hosts on one user's count: it is exact;
// - tarvelin from both hosts rewrites the bulletin meanwhile: every read of
//   it finds the whole bulletin, every Linux run succeeds, a Windows run
//   fails only as its replacement's contract allows, and no temporary is
//   left;
// - no lock is left in any file.
//
// Prints the figures and exits 0 only when nothing broke. Run by
// `make test-interop` once both builds exist:
//
//   interop_test [--prefix DIR] [--messages N] [--updates N] [--receiver linux|windows]
//                WINDOWS_BUILD

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/conf_user_record.h"
#include "datafiles/node_record.h"
#include "datafiles/record_layout.h"
#include "interop/interop_roles.h"
#include "interop/ring_texts.h"
#include "soak/soak_results.h"
#include "sysio/testing/child_process.h"
#include "testsupport/file_bytes.h"
#include "testsupport/lock_probe.h"
#include "testsupport/sample_system.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using interop::Side;
using soak::Tally;

struct Options {
  std::string windowsBuild;
  std::string prefix;
  // Each Windows process costs tens of milliseconds under a running
  // wineserver: about 15 seconds in all, in which a Windows side that stops
  // locking loses ring texts and counts every time it was tried.
  long messages = 200;  // per Windows sender
  long updates = 200;   // of the Windows adder
  std::string receiver = "linux";
};

// Large enough that a bulletin run reads for a while, small enough that the
// setup takes no time worth counting.
constexpr std::uint32_t userCount = 2000;
constexpr std::uint32_t nodeCount = 16;
constexpr int sendersPerSide = 2;

long valueOf(const Tally& t, const std::string& key) {
  const auto it = t.find(key);
  return it == t.end() ? 0 : it->second;
}

// The path as both hosts' programs take it from TARVELIN.CFG.
std::string onDriveZ(const std::string& hostPath) {
  std::string dos = "Z:" + hostPath;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

std::set<std::string> entriesUnder(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(e.path(), dir).string());
  return names;
}

// The bulletin each host writes alone before the run: the two must agree,
// and list every node whose caller is a user.
bool referenceBulletin(const std::vector<Side>& sides, const std::string& dir,
                       std::size_t matchedNodes, std::string& reference) {
  for (const Side& side : sides) {
    fs::remove(fs::path(dir) / "ONLINE.TXT");
    const testsupport::Outcome o = interop::runOn(side, side.tarvelin, {}, dir, dir + ".reference");
    if (o.status != 0) {
      interop::showFailure(side, "tarvelin alone", o);
      return false;
    }
    const std::string text = testsupport::readText(dir + "/ONLINE.TXT");
    if (!reference.empty() && text != reference) {
      std::fprintf(stderr, "interop_test: the %s tarvelin alone wrote another bulletin\n",
                   side.name.c_str());
      return false;
    }
    reference = text;
  }
  std::size_t lines = 0;
  for (std::size_t at = reference.find("@X0A"); at != std::string::npos;
       at = reference.find("@X0A", at + 1))
    ++lines;
  if (lines == matchedNodes) return true;
  std::fprintf(stderr, "interop_test: the bulletin lists %zu nodes, not %zu\n", lines,
               matchedNodes);
  return false;
}

// The system, beneath dir: USERS.DAT with both name indexes, WHOSON.DAT,
// four conferences' pending counts (all 0) and one TARVELIN.CFG for both
// hosts.
testsupport::SampleSystem writeSystem(const std::string& dir) {
  testsupport::SampleSystem system = testsupport::spreadSystem(userCount, nodeCount, 0.75, 7);
  system.nameIndexes = true;
  system.conferences = 4;
  testsupport::writeSampleSystem(system, dir, "");
  testsupport::writeText(dir + "/TARVELIN.CFG",
                         "Interop\r\nBoth hosts at once\r\n" + onDriveZ(dir) + "\r\n" +
                             onDriveZ(dir + "/ONLINE.TXT") + "\r\nNOALIAS\r\n");
  return system;
}

std::size_t matchedNodes(const testsupport::SampleSystem& system) {
  return static_cast<std::size_t>(
      std::count_if(system.nodes.begin(), system.nodes.end(), [&](const std::string& n) {
        return std::any_of(system.users.begin(), system.users.end(),
                           [&](const testsupport::UserFields& u) { return u.realName == n; });
      }));
}

struct Sides {
  const Side& linuxSide;
  const Side& windowsSide;
  const Side& receiver;
};

// Every role at once; their tallies added up, and what went wrong with the
// processes themselves counted in violations.
Tally runRoles(const Options& o, const Sides& sides, const interop::RoleContext& c,
               Tally& violations) {
  struct Process {
    std::string role;
    int pid;
  };
  std::vector<Process> counted, looping, receiving;
  const auto spawn = [](std::vector<Process>& group, std::string role, std::function<int()> body) {
    group.push_back({std::move(role), sysio::test::spawnChild(body)});
  };
  const Side& linuxSide = sides.linuxSide;
  const Side& windowsSide = sides.windowsSide;
  spawn(receiving, "receiver", [&] { return interop::runReceiver(c, sides.receiver); });
  for (int i = 0; i < sendersPerSide; ++i) {
    spawn(counted, "sender-" + interop::senderName(windowsSide, i),
          [&, i] { return interop::runSender(c, windowsSide, i, o.messages); });
    spawn(looping, "sender-" + interop::senderName(linuxSide, i),
          [&, i] { return interop::runSender(c, linuxSide, i, 0); });
  }
  spawn(counted, "adder-W0", [&] { return interop::runAdder(c, windowsSide, 0, o.updates); });
  spawn(looping, "adder-L0", [&] { return interop::runAdder(c, linuxSide, 0, 0); });
  spawn(looping, "bulletin-windows", [&] { return interop::runBulletinLoop(c, windowsSide); });
  spawn(looping, "bulletin-linux", [&] { return interop::runBulletinLoop(c, linuxSide); });
  spawn(looping, "reader", [&] { return interop::runBulletinReader(c); });

  Tally all;
  const auto await = [&](const std::vector<Process>& group) {
    for (const Process& p : group) {
      const int status = sysio::test::waitChild(p.pid);
      if (status != 0) ++violations["process " + p.role + " ended with " + std::to_string(status)];
      if (!soak::addTally(interop::resultPath(c, p.role), all))
        ++violations["process " + p.role + " left no result"];
    }
  };
  // The Windows side's counted work sets the length of the run; the Linux
  // roles and both bulletin loops go on until it is done.
  await(counted);
  sysio::test::raiseFlag(c.stopFlag);
  await(looping);
  sysio::test::raiseFlag(c.drainFlag);
  await(receiving);
  for (const auto& [k, v] : all)
    if (k.rfind("violation.", 0) == 0) violations[k.substr(10)] += v;
  return all;
}

// Each sender's count of texts put, by its name.
std::map<std::string, long> textsSent(const Sides& sides, const Tally& all) {
  std::map<std::string, long> sent;
  for (const Side* side : {&sides.linuxSide, &sides.windowsSide})
    for (int i = 0; i < sendersPerSide; ++i) {
      const std::string name = interop::senderName(*side, i);
      sent[name] = valueOf(all, "sent." + name);
    }
  return sent;
}

long sentBy(const Side& side, const std::map<std::string, long>& sent) {
  long n = 0;
  for (const auto& [name, count] : sent)
    if (name.rfind(side.letter, 0) == 0) n += count;
  return n;
}

interop::RingCheck checkRing(const interop::RoleContext& c, const std::string& received,
                             const std::map<std::string, long>& sent, Tally& violations) {
  const interop::RingCheck ring = interop::checkReceived(received, sent);
  violations["ring texts lost"] += ring.lost;
  violations["ring texts duplicated"] += ring.duplicated;
  violations["ring texts out of order"] += ring.reordered;
  violations["ring pieces malformed"] += ring.malformed;
  const testsupport::Bytes nodes = testsupport::readBytes(c.systemDir + "/MWORK/WHOSON.DAT");
  const std::uint8_t* node = nodes.data() + (interop::ringNode - 1) * datafiles::recordSize::whoson;
  if (datafiles::getU16(node, datafiles::NodeRecord::ringHead) !=
      datafiles::getU16(node, datafiles::NodeRecord::ringTail))
    ++violations["ring not empty at the end"];
  return ring;
}

std::int16_t pendingCount(const interop::RoleContext& c, const testsupport::SampleSystem& system,
                          std::uint32_t user) {
  const testsupport::Bytes spm = testsupport::readBytes(c.systemDir + "/MWORK/USERS.SPM");
  // USERS.SPM's record conferences x (user - 1) + conference, from 1.
  const std::size_t at =
      static_cast<std::size_t>(system.conferences) * (user - 1) + interop::pendingConference - 1;
  return static_cast<std::int16_t>(datafiles::getU16(
      spm.data() + at * datafiles::recordSize::usersSpm, datafiles::ConfUserRecord::pendingCount));
}

// Temporaries and anything else a run left in the system, and locks still held.
void checkLeftovers(const std::string& dir, const std::set<std::string>& before,
                    Tally& violations) {
  for (const std::string& e : entriesUnder(dir))
    if (!before.count(e)) {
      std::printf("left behind: %s\n", e.c_str());
      ++violations["files left beside the system's"];
    }
  violations["files still locked"] += static_cast<long>(testsupport::lockedFiles(dir).size());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The Linux and Windows programs at once on one system"};
  Options o;
  app.add_option("WINDOWS_BUILD", o.windowsBuild, "The Windows build directory")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.add_option("--prefix", o.prefix, "The Wine prefix (default WINDOWS_BUILD/wineprefix)");
  app.add_option("--messages", o.messages, "Texts each Windows sender puts (default 200)")
      ->check(CLI::PositiveNumber);
  app.add_option("--updates", o.updates, "Counts the Windows adder changes (default 200)")
      ->check(CLI::PositiveNumber);
  app.add_option("--receiver", o.receiver, "The host of the one receiver (default linux)")
      ->check(CLI::IsMember({"linux", "windows"}));
  CLI11_PARSE(app, argc, argv);
  if (o.prefix.empty()) o.prefix = o.windowsBuild + "/wineprefix";

  const Side linuxSide{"linux", "L", {}, BBSDATA_BINARY, TARVELIN_BINARY};
  const Side windowsSide{"windows",
                         "W",
                         {WINE_RUN, fs::absolute(o.prefix).string()},
                         fs::absolute(o.windowsBuild + "/cli/bbsdata.exe").string(),
                         fs::absolute(o.windowsBuild + "/bulletin/tarvelin.exe").string()};
  const Sides sides{linuxSide, windowsSide, o.receiver == "windows" ? windowsSide : linuxSide};
  for (const std::string& program : {windowsSide.bbsdata, windowsSide.tarvelin})
    if (!fs::exists(program)) {
      std::fprintf(stderr, "interop_test: %s is not built\n", program.c_str());
      return 2;
    }

  testsupport::TempDir scratch;
  const std::string dir = scratch.at("BBS");
  const testsupport::SampleSystem system = writeSystem(dir);
  const std::uint32_t pendingUser = userCount / 2;
  interop::RoleContext c{dir,
                         scratch.at("results"),
                         scratch.at("stop"),
                         scratch.at("drained"),
                         "",
                         system.users[pendingUser - 1].realName};
  fs::create_directories(c.resultDir);
  if (!referenceBulletin({linuxSide, windowsSide}, dir, matchedNodes(system), c.reference))
    return 1;
  const std::set<std::string> entriesBefore = entriesUnder(dir);

  const auto start = std::chrono::steady_clock::now();
  Tally violations;
  const Tally all = runRoles(o, sides, c, violations);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  const std::map<std::string, long> sent = textsSent(sides, all);
  const std::string received = testsupport::readText(interop::resultPath(c, "received"));
  const interop::RingCheck ring = checkRing(c, received, sent, violations);
  const long updates = valueOf(all, "op.update.linux") + valueOf(all, "op.update.windows");
  const std::int16_t pending = pendingCount(c, system, pendingUser);
  const long updatesLost = updates - pending;  // every count starts at 0
  violations["pending count off by"] += std::labs(updatesLost);
  checkLeftovers(dir, entriesBefore, violations);

  const long runs[] = {valueOf(all, "op.bulletin.linux"), valueOf(all, "op.bulletin.windows")};
  std::printf("interop: the Linux and Windows programs at once, %.1f s, on %u users and %u nodes\n",
              seconds, userCount, nodeCount);
  std::printf(
      "ring of node %d: %ld messages (linux %ld, windows %ld), %zu bytes, taken by the %s "
      "receiver in %ld runs; puts refused as full (no fault) %ld\n",
      interop::ringNode, ring.messages, sentBy(linuxSide, sent), sentBy(windowsSide, sent),
      received.size(), sides.receiver.name.c_str(), valueOf(all, "op.receive"),
      valueOf(all, "op.send-full"));
  std::printf(
      "pending count of user %u, conference %d: %ld updates (linux %ld, windows %ld), "
      "count %d\n",
      pendingUser, interop::pendingConference, updates, valueOf(all, "op.update.linux"),
      valueOf(all, "op.update.windows"), pending);
  std::printf("bulletins: %ld runs (linux %ld, windows %ld), %ld reads\n", runs[0] + runs[1],
              runs[0], runs[1], valueOf(all, "op.bulletin-read"));
  long broken = 0;
  for (const auto& [what, count] : violations) {
    if (count == 0) continue;
    std::printf("VIOLATION %s: %ld\n", what.c_str(), count);
    broken += count;
  }
  std::printf("lost %ld, violations %ld\n", ring.lost + std::max(updatesLost, 0L), broken);
  return broken == 0 ? 0 : 1;
}

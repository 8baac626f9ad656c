// soak: the bulletin, the node rings, the name index and the counters driven
// from many processes at once on one generated system for a set time, and
// the name indexes rebuilt over and over beside their renames, removes and
// adds of one name at once on a second one; then every invariant checked on
// the files: each record whole and holding every change made to it, every
// ring byte received once and in order, every inserted name found, every
// pending count and activity stamp exact, every bulletin complete, every
// name USERS.DAT carries found in its index as its user, and none twice. Prints operations per
// second per kind and the violations; exits 0 only when there are none, and 77 (skipped) on a host
// that cannot copy a process, since every role is a copy of this one.
//
//   soak [--seconds N] [--dir DIR] [--tarvelin PATH] [--bbsdata PATH]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "datafiles/catalogue.h"
#include "datafiles/conf_counters.h"
#include "datafiles/conf_user_record.h"
#include "datafiles/index_entry.h"
#include "datafiles/name_index.h"
#include "datafiles/node_record.h"
#include "datafiles/text_field.h"
#include "datafiles/user_record.h"
#include "soak/soak_names.h"
#include "soak/soak_results.h"
#include "soak/soak_roles.h"
#include "soak/soak_system.h"
#include "sysio/testing/child_process.h"
#include "testsupport/file_bytes.h"
#include "testsupport/host_needs.h"
#include "testsupport/lock_probe.h"
#include "testsupport/stamped_record.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using soak::Tally;

// The status ctest counts as skipped (SKIP_RETURN_CODE in CMakeLists.txt).
constexpr int skippedStatus = 77;

struct Options {
  double seconds = 600;
  std::string dir;
  std::string tarvelin = TARVELIN_BINARY;
  std::string bbsdata = BBSDATA_BINARY;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 < argc && a == "--seconds")
      o.seconds = std::atof(argv[++i]);
    else if (i + 1 < argc && a == "--dir")
      o.dir = argv[++i];
    else if (i + 1 < argc && a == "--tarvelin")
      o.tarvelin = argv[++i];
    else if (i + 1 < argc && a == "--bbsdata")
      o.bbsdata = argv[++i];
    else
      return false;
  }
  return o.seconds > 0;
}

// These must build the same keys as the roles do, for example "sent.1.3" for process 1 and node 3;
// a key spelled differently would read as a count of zero.
std::string key(const char* kind, long a) { return std::string(kind) + "." + std::to_string(a); }
std::string key(const char* kind, long a, long b) { return key(kind, a) + "." + std::to_string(b); }

// The files against the processes' tallies; each broken invariant adds one.
void checkFiles(const std::string& dir, const Tally& all, Tally& violations) {
  const testsupport::Bytes users = testsupport::readBytes(dir + "/MWORK/USERS.DAT");
  const testsupport::Bytes nodes = testsupport::readBytes(dir + "/MWORK/WHOSON.DAT");
  const testsupport::Bytes spm = testsupport::readBytes(dir + "/MWORK/USERS.SPM");
  const auto count = [&](const std::string& k) {
    const auto it = all.find(k);
    return it == all.end() ? 0L : it->second;
  };
  if (users.size() != static_cast<std::size_t>(soak::userCount) * 1024)
    ++violations["file.users-length"];
  if (nodes.size() != static_cast<std::size_t>(soak::nodeCount) * 4096)
    ++violations["file.whoson-length"];
  for (std::int32_t u = 1;
       u <= soak::userCount && users.size() >= static_cast<std::size_t>(u) * 1024; ++u) {
    const std::uint8_t* r = users.data() + static_cast<std::size_t>(u - 1) * 1024;
    const auto g = testsupport::readStamp(r + soak::writerStamp.offset, soak::writerStamp.width);
    if (!g)
      ++violations["user.stamp-torn"];
    else if (static_cast<long>(*g) != count(key("user", u)))
      ++violations["user.stamp-lost-change"];
    if (datafiles::getU32(r, datafiles::UserRecord::activityCount) !=
        static_cast<std::uint32_t>(count(key("activity", u))))
      ++violations["user.activity-count-wrong"];
    if (datafiles::getText(r, datafiles::UserRecord::realName) != soak::realNameOf(u))
      ++violations["user.name-changed"];
    for (std::int16_t c = 1; c <= soak::conferenceCount; ++c) {
      const std::size_t at = static_cast<std::size_t>(soak::conferenceCount * (u - 1) + c - 1) *
                             datafiles::ConfUserRecord::size;
      if (spm.size() < at + datafiles::ConfUserRecord::size) {
        ++violations["pending.record-missing"];
        continue;
      }
      const auto pending = static_cast<std::int16_t>(
          datafiles::getU16(spm.data() + at, datafiles::ConfUserRecord::pendingCount));
      if (pending != soak::pendingStart) ++violations["pending.count-wrong"];
    }
  }
  for (std::int32_t n = 1;
       n <= soak::nodeCount && nodes.size() >= static_cast<std::size_t>(n) * 4096; ++n) {
    const std::uint8_t* r = nodes.data() + static_cast<std::size_t>(n - 1) * 4096;
    if (datafiles::getU32(r, soak::nodeCounter) !=
        static_cast<std::uint32_t>(count(key("node", n))))
      ++violations["node.counter-lost-change"];
    if (datafiles::getText(r, datafiles::NodeRecord::nodeUserName) != soak::nodeNameOf(n))
      ++violations["node.name-changed"];
    if (datafiles::getU16(r, datafiles::NodeRecord::ringHead) !=
        datafiles::getU16(r, datafiles::NodeRecord::ringTail))
      ++violations["ring.not-empty-at-end"];
    for (int s = 0; s < soak::ringProcessCount; ++s)
      if (count(key("sent", s, n)) != count(key("received", s, n)))
        ++violations["ring.sent-not-received"];
  }

  // Every name ever inserted, and every user's own name, is found.
  datafiles::RecordFile index(datafiles::recordSize::index);
  datafiles::openRecordFile(index, (dir + "/MWORK/USERS.IDX").c_str());
  for (int i = 0; i < soak::inserterCount; ++i) {
    for (long k = 0; k < count(key("inserted", i)); ++k) {
      if (datafiles::findName(index, soak::insertedName(i, k).c_str()) == 0 ||
          datafiles::getU16(index.record, datafiles::IndexEntry::indexUser) !=
              static_cast<std::uint16_t>(30000 + i * 15000 + k))
        ++violations["index.name-lost"];
    }
  }
  for (std::int32_t u = 1; u <= soak::userCount; ++u)
    if (datafiles::findName(index, soak::realNameOf(u).c_str()) == 0)
      ++violations["index.user-lost"];
  datafiles::closeRecordFile(index);

  if (!testsupport::lockedFiles(dir).empty()) ++violations["lock.left-held"];
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: soak [--seconds N] [--dir DIR] [--tarvelin PATH] [--bbsdata PATH]\n");
    return 2;
  }
  // What the host lacks is said as the suite's skipped tests say it.
  if (!testsupport::hostHas(testsupport::HostNeed::ProcessCopy)) {
    std::fprintf(stderr, "soak: this host has no %s\n",
                 testsupport::describeNeed(testsupport::HostNeed::ProcessCopy));
    return skippedStatus;
  }
  testsupport::TempDir scratch;
  const std::string dir =
      o.dir.empty() ? (scratch.path() / "BBS").string() : fs::absolute(o.dir).string();
  const std::string results = (fs::path(dir).parent_path() / "soak-results").string();
  const std::string namesDir = (fs::path(dir).parent_path() / "NAMES").string();
  fs::remove_all(dir);
  fs::remove_all(namesDir);
  fs::remove_all(results);
  fs::create_directories(results);
  soak::writeSystem(dir);
  soak::writeNameSystem(namesDir);

  const auto start = std::chrono::steady_clock::now();
  const soak::RoleContext context{
      dir, results, start + std::chrono::milliseconds(static_cast<long>(o.seconds * 1000)), 7};
  struct Process {
    std::string role;
    int id;
    int pid;
  };
  std::vector<Process> processes;
  const auto spawn = [&](const std::string& role, int id, std::function<int()> body) {
    processes.push_back({role, id, sysio::test::spawnChild(body)});
  };
  for (int i = 0; i < soak::writerCount; ++i)
    spawn("writer", i, [&, i] { return soak::runWriter(context, i); });
  for (int i = 0; i < soak::ringProcessCount; ++i)
    spawn("ring", i, [&, i] { return soak::runRingProcess(context, i); });
  for (int i = 0; i < soak::inserterCount; ++i)
    spawn("inserter", i, [&, i] { return soak::runInserter(context, i); });
  for (int i = 0; i < soak::counterCount; ++i)
    spawn("counter", i, [&, i] { return soak::runCounter(context, i); });
  spawn("bulletin", 0, [&] { return soak::runBulletinLoop(context, o.tarvelin); });
  soak::RoleContext names = context;
  names.systemDir = namesDir;
  for (int i = 0; i < soak::renamerCount; ++i)
    spawn("renamer", i, [&, i] { return soak::runRenamer(names, i); });
  spawn("remover", 0, [&] { return soak::runRemover(names, 0); });
  for (int i = 0; i < soak::twinCount; ++i)
    spawn("twin", i, [&, i] { return soak::runTwinAdder(names, i); });
  spawn("rebuilder", 0, [&] { return soak::runRebuilder(names, o.bbsdata); });

  Tally all, violations;
  for (const Process& p : processes) {
    const int status = sysio::test::waitChild(p.pid);
    if (status != 0) ++violations["process." + p.role + "-ended-with-" + std::to_string(status)];
    if (!soak::addTally(soak::resultPath(context, p.role, p.id), all))
      ++violations["process." + p.role + "-no-result"];
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const auto& [k, v] : all)
    if (k.rfind("violation.", 0) == 0) violations[k.substr(10)] += v;
  checkFiles(dir, all, violations);
  Tally figures;
  soak::checkNames(namesDir, figures, violations);

  long total = 0;
  std::printf("soak: %.0f s, %d processes and the bulletin program in a loop\n", o.seconds,
              static_cast<int>(processes.size()) - 1);
  std::printf("%-18s %12s %12s\n", "operation", "count", "per second");
  for (const auto& [k, v] : all) {
    if (k.rfind("op.", 0) != 0) continue;
    total += v;
    std::printf("%-18s %12ld %12.1f\n", k.substr(3).c_str(), v, v / o.seconds);
  }
  std::printf("%-18s %12ld %12.1f\n", "total", total, total / o.seconds);
  const auto full = all.find("ring.full");
  std::printf("ring puts refused as full (not a fault): %ld\n",
              full == all.end() ? 0L : full->second);
  const auto twice = violations.find("names.found-twice");
  std::printf("name check: %ld names that must be in an index, %ld found twice\n",
              figures["names.must-be-in"], twice == violations.end() ? 0L : twice->second);
  long broken = 0;
  for (const auto& [k, v] : violations) {
    std::printf("VIOLATION %s: %ld\n", k.c_str(), v);
    broken += v;
  }
  std::printf("violations: %ld (wall time %.1f s)\n", broken, elapsed);
  return broken == 0 ? 0 : 1;
}

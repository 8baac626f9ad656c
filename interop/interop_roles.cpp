#include "interop/interop_roles.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "interop/ring_texts.h"
#include "soak/soak_results.h"
#include "sysio/retry_policy.h"
#include "testsupport/file_bytes.h"

namespace interop {
namespace {

namespace fs = std::filesystem;
using testsupport::Outcome;

bool stopped(const RoleContext& c) { return fs::exists(c.stopFlag); }

bool more(const RoleContext& c, long done, long count) {
  return count > 0 ? done < count : !stopped(c);
}

// A role whose program keeps failing stops after this many failures, each
// one counted and shown, rather than spin until the test's end.
constexpr long failureLimit = 5;

// Between two runs of a Linux program. A Linux run costs milliseconds, a Wine
// one a quarter of a second: unpaced, the Linux roles would start hundreds of
// processes a second and starve the Wine processes they are there to meet.
void pace(const Side& side) {
  if (side.launcher.empty()) sysio::sleepMilliseconds(5);
}

enum class Bulletin { Whole, Torn, Missing };

Bulletin bulletinAsRead(const RoleContext& c) {
  try {
    return testsupport::readText((fs::path(c.systemDir) / "ONLINE.TXT").string()) == c.reference
               ? Bulletin::Whole
               : Bulletin::Torn;
  } catch (const std::runtime_error&) {
    return Bulletin::Missing;
  }
}

void countBulletin(const RoleContext& c, soak::Tally& t) {
  switch (bulletinAsRead(c)) {
    case Bulletin::Whole:
      break;
    case Bulletin::Torn:
      ++t["violation.bulletin-not-whole"];
      break;
    case Bulletin::Missing:
      ++t["violation.bulletin-missing"];
      break;
  }
}

// A stream that stayed empty is said to be, so that a silent end is told
// from a lost message.
std::string streamShown(const char* name, const std::string& text) {
  if (text.empty()) return std::string("  ") + name + ": nothing\n";
  return std::string("  ") + name + ":\n" + text + (text.back() == '\n' ? "" : "\n");
}

}  // namespace

Outcome runOn(const Side& side, const std::string& program, const std::vector<std::string>& args,
              const std::string& dir, const std::string& captures) {
  std::vector<std::string> argv(side.launcher);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  // Captures named by the role: the roles are copies of one process, so any
  // name counted within a process would be the same in all of them. A start
  // or a wait that failed says why in err, as every test's run does.
  testsupport::RunningProgram running(argv.front(), {argv.begin() + 1, argv.end()}, dir, {}, {},
                                      {captures + ".out", captures + ".err"});
  return running.wait();
}

void showFailure(const Side& side, const std::string& what, const Outcome& o) {
  // Wine's server, when it is shut down (wineserver -k, as wine_run.sh
  // --stop does), ends every program it still runs so.
  const bool asAServerEnds =
      !side.launcher.empty() && o.status == 1 && o.out.empty() && o.err.empty();
  std::fprintf(
      stderr, "interop: %s %s ended with %d\n%s%s%s", side.name.c_str(), what.c_str(), o.status,
      streamShown("standard output", o.out).c_str(), streamShown("standard error", o.err).c_str(),
      asAServerEnds ? "  as a program ends when its Wine server is shut down under it\n" : "");
}

std::string senderName(const Side& side, int id) { return side.letter + std::to_string(id); }

std::string resultPath(const RoleContext& c, const std::string& role) {
  return (fs::path(c.resultDir) / role).string();
}

int runSender(const RoleContext& c, const Side& side, int id, long count) {
  const std::string name = senderName(side, id);
  soak::Tally t;
  long sent = 0, failures = 0;
  while (more(c, sent, count) && failures < failureLimit) {
    const Outcome o =
        runOn(side, side.bbsdata, {"send", std::to_string(ringNode), numberedText(name, sent + 1)},
              c.systemDir, resultPath(c, "sender-" + name));
    if (o.status == 0) {
      ++sent;
    } else if (o.err.find("the ring is full") != std::string::npos) {
      ++t["op.send-full"];
    } else {
      ++failures;
      ++t["violation.send-failed"];
      showFailure(side, "send", o);
    }
    pace(side);
  }
  t["sent." + name] = sent;
  soak::writeTally(resultPath(c, "sender-" + name), t);
  return 0;
}

int runReceiver(const RoleContext& c, const Side& side) {
  soak::Tally t;
  std::string received;
  long failures = 0;
  for (;;) {
    // The flag is looked at before the take: a take that began after every
    // sender ended and found nothing means that nothing is left.
    const bool drained = fs::exists(c.drainFlag);
    const Outcome o = runOn(side, side.bbsdata, {"receive", std::to_string(ringNode)}, c.systemDir,
                            resultPath(c, "receiver"));
    ++t["op.receive"];
    received += o.out;
    if (o.status != 0) {
      ++t["violation.receive-failed"];
      showFailure(side, "receive", o);
      if (++failures == failureLimit) break;
    } else if (o.out.empty()) {
      if (drained) break;
      sysio::sleepMilliseconds(5);
    }
  }
  testsupport::writeText(resultPath(c, "received"), received);
  soak::writeTally(resultPath(c, "receiver"), t);
  return 0;
}

int runAdder(const RoleContext& c, const Side& side, int id, long count) {
  const std::string role = "adder-" + senderName(side, id);
  soak::Tally t;
  long added = 0, failures = 0;
  while (more(c, added, count) && failures < failureLimit) {
    const Outcome o =
        runOn(side, side.bbsdata,
              {"pending", "add", c.pendingUser, std::to_string(pendingConference), "1"},
              c.systemDir, resultPath(c, role));
    if (o.status == 0) {
      ++added;
    } else {
      ++failures;
      ++t["violation.pending-add-failed"];
      showFailure(side, "pending add", o);
    }
    pace(side);
  }
  t["op.update." + side.name] = added;
  soak::writeTally(resultPath(c, role), t);
  return 0;
}

int runBulletinLoop(const RoleContext& c, const Side& side) {
  const std::string role = "bulletin-" + side.name;
  soak::Tally t;
  long failures = 0;
  while (!stopped(c) && failures < failureLimit) {
    const Outcome o = runOn(side, side.tarvelin, {}, c.systemDir, resultPath(c, role));
    ++t["op.bulletin." + side.name];
    // The writer keeps its temporary's lock until the new bulletin has its
    // name, so no run of either host may take another's temporary for a
    // killed run's: every failed run is a violation.
    if (o.status != 0) {
      ++failures;
      ++t["violation.bulletin-run-failed"];
      showFailure(side, "tarvelin", o);
    }
    countBulletin(c, t);
    pace(side);
  }
  soak::writeTally(resultPath(c, role), t);
  return 0;
}

int runBulletinReader(const RoleContext& c) {
  soak::Tally t;
  while (!stopped(c)) {
    ++t["op.bulletin-read"];
    countBulletin(c, t);
    sysio::sleepMilliseconds(1);
  }
  soak::writeTally(resultPath(c, "reader"), t);
  return 0;
}

}  // namespace interop

#pragma once
// The processes of the interop test. Each runs the built programs of one host
// over and over on the shared system (Linux ones directly, Windows ones under
// Wine), counts what they did ("op.<kind>", "sent.<sender>") and what broke
// ("violation.<what>"), and writes its tally to resultDir/<role>.

#include <string>
#include <vector>

#include "testsupport/program_runner.h"

namespace interop {

// How one host's programs are started.
struct Side {
  std::string name;                   // "linux", "windows"
  std::string letter;                 // "L", "W": its senders' names begin with it
  std::vector<std::string> launcher;  // put before the program: none, or wine_run.sh PREFIX
  std::string bbsdata;
  std::string tarvelin;
};

// Runs the program of that side in dir, its output captured in captures.out
// and captures.err.
testsupport::Outcome runOn(const Side& side, const std::string& program,
                           const std::vector<std::string>& args, const std::string& dir,
                           const std::string& captures);

// A failed run as it happens, with what the program said on each stream,
// since the tally keeps only numbers.
void showFailure(const Side& side, const std::string& what, const testsupport::Outcome& o);

struct RoleContext {
  std::string systemDir;  // TARVELIN.CFG lies there: every program runs there
  std::string resultDir;
  std::string stopFlag;   // raised when the Windows side's counted work is done
  std::string drainFlag;  // raised when every sender has ended
  std::string reference;  // the bulletin both hosts wrote before the run
  std::string pendingUser;
};

// The node whose ring every sender puts into, and the conference whose
// pending count every adder changes.
inline constexpr int ringNode = 3;
inline constexpr int pendingConference = 2;

std::string senderName(const Side& side, int id);
std::string resultPath(const RoleContext& c, const std::string& role);

// Each role with a count does that much work; with a count of 0 it works
// until the stop flag is raised, so that it overlaps the whole Windows run.
// A put refused because the ring is full is tried again; it is no fault.
int runSender(const RoleContext& c, const Side& side, int id, long count);
// Takes what the ring holds, again and again, until the drain flag is up and
// the ring is empty; writes every byte taken to resultDir/received.
int runReceiver(const RoleContext& c, const Side& side);
// pending add with a delta of 1 on the one user and conference.
int runAdder(const RoleContext& c, const Side& side, int id, long count);
// tarvelin until the stop flag, each bulletin checked after its run.
int runBulletinLoop(const RoleContext& c, const Side& side);
// Reads the bulletin whole until the stop flag, as a caller's node would.
int runBulletinReader(const RoleContext& c);

}  // namespace interop

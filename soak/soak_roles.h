#pragma once
// The processes of the soak. Each runs until the deadline, counts what it did
// ("op.<kind>" for operations, "violation.<what>" for broken invariants it
// saw itself, and the per-record figures the parent checks the files
// against), and writes its tally to resultDir/<role>-<id>.

#include <chrono>
#include <string>

namespace soak {

using Deadline = std::chrono::steady_clock::time_point;

struct RoleContext {
  std::string systemDir;
  std::string resultDir;
  Deadline deadline;
  unsigned seed = 1;
};

inline constexpr int writerCount = 8;
inline constexpr int ringProcessCount = 4;
inline constexpr int inserterCount = 2;
inline constexpr int counterCount = 2;
// Each inserter stops adding names after this many and goes on searching:
// the table holds 65521 and inserts slow down as it fills.
inline constexpr long insertsPerInserter = 12000;

// Changes random user records (the writer stamp, generation + 1) and node
// records (the node counter + 1), each by one updateRecord.
int runWriter(const RoleContext& c, int id);
// Receives on the nodes id + 1, id + 1 + ringProcessCount, ... and sends
// numbered strings to the nodes of the other ring processes. After the
// deadline it writes what it sent, then drains its nodes until it has taken
// everything the other processes report having sent to them.
int runRingProcess(const RoleContext& c, int id);
// Inserts new names into USERS.IDX, then searches for the names it inserted.
int runInserter(const RoleContext& c, int id);
// Adds to users' pending counts (addPending) and stamps activity
// (addActivityAndPending) by name.
int runCounter(const RoleContext& c, int id);
// Runs the tarvelin program over and over and checks every bulletin.
int runBulletinLoop(const RoleContext& c, const std::string& program);

std::string resultPath(const RoleContext& c, const std::string& role, int id);

// Opens c's system as a node would, and waits for locks in steps of a
// millisecond (for up to ten minutes) rather than a second.
void enterSystem(const RoleContext& c);
// True until the deadline.
bool running(const RoleContext& c);

}  // namespace soak

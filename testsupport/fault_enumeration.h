#pragma once
// Every fault point of an operation, one trial each: the k-th call of a kind
// is made to fail (or to transfer short) for k = 1, 2, ... until a trial
// reaches no k-th call, so that no fault point is left out.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testsupport/fault_injector.h"

namespace testsupport {

struct FaultScenario {
  std::string name;
  Call kind;
  int error;  // 0: a short transfer of shortLimit bytes
  Persistence persistence = Persistence::Once;
  std::size_t shortLimit = 1;
  // When set, call k transfers short and call k + 1 of the kind fails with
  // this error: a transfer that stops part-way, leaving some bytes written.
  int thenError = 0;
};

// The plans that put the scenario at call k of its kind.
std::vector<FaultPlan> plansAt(const FaultScenario& scenario, long k);

// The scenarios every enumeration runs: every kind failing once, most of them
// also failing from then on, short transfers, and a write that stops part-way.
std::vector<FaultScenario> standardScenarios();

// A trial runs the operation with the plans armed (in this process or in a
// child) and checks what it promises; it returns how many calls were made to
// fail or to transfer short. label names the trial for failure messages.
using FaultTrial =
    std::function<long(const std::vector<FaultPlan>& plans, const std::string& label)>;

// Runs the trial for k = 1, 2, ... until one injects nothing (at most
// maxPoints trials). Returns the number of fault points reached.
long enumerateFaultPoints(const FaultScenario& scenario, const FaultTrial& trial,
                          long maxPoints = 100000);

// Fault points by kind (callName), every kind present: for each kind the most
// that one of its scenarios reached, which is how many calls of the kind the
// operation makes on its way. Compared whole, a failure names the kind.
using PointsPerKind = std::map<std::string, long>;

// Every kind with 0 points.
PointsPerKind noPoints();

// Every standard scenario in turn; prints "<operation>: <scenario> N fault
// points" for each and returns the points by kind.
PointsPerKind enumerateStandardScenarios(const std::string& operation, const FaultTrial& trial);

// own with the calls of each kind that opening a record file at dosPath and
// closing it add on this host: its path lookups, and where the host has it
// the test of the share marker. An
// operation's enumeration pins its own calls exactly and counts its open as
// the host makes it.
PointsPerKind withOpenOf(const std::string& dosPath, PointsPerKind own);

// own with the calls of each kind that one look of a writer at whether
// dosPath still leads to its open file adds (record_file.h: once a write
// pass has its lock), times passes: the look at the open file and the path
// lookups to the name.
PointsPerKind withNameLooksOf(const std::string& dosPath, long passes, PointsPerKind own);

// The fault points of every kind together.
long totalPoints(const PointsPerKind& points);

}  // namespace testsupport

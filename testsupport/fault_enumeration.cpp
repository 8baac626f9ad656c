#include "testsupport/fault_enumeration.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "datafiles/record_file.h"
#include "sysio/file_identity.h"

namespace testsupport {

std::vector<FaultPlan> plansAt(const FaultScenario& s, long k) {
  // For "write stops part-way" at k = 3, write 3 moves at most 100 bytes and write 4 fails with
  // EIO. The second plan's limit of 1 plays no part, because a plan with an error never reaches
  // its limit.
  if (s.thenError != 0)
    return {{s.kind, k, 0, Persistence::Once, s.shortLimit},
            {s.kind, k + 1, s.thenError, Persistence::Once, 1}};
  return {{s.kind, k, s.error, s.persistence, s.shortLimit}};
}

std::vector<FaultScenario> standardScenarios() {
  using P = Persistence;
  return {
      {"open refused once", Call::Open, EACCES},
      {"open refused from then on", Call::Open, EACCES, P::FromThen},
      {"open finds nothing once", Call::Open, ENOENT},
      {"lock refused once", Call::Lock, EAGAIN},
      {"read fails once", Call::Read, EIO},
      {"read fails from then on", Call::Read, EIO, P::FromThen},
      {"read short once", Call::Read, 0, P::Once, 1},
      {"reads short from then on", Call::Read, 0, P::FromThen, 700},
      {"write fails once", Call::Write, EIO},
      {"disk full from then on", Call::Write, ENOSPC, P::FromThen},
      {"write short once", Call::Write, 0, P::Once, 1},
      {"write stops part-way", Call::Write, 0, P::Once, 100, EIO},
      {"sync fails once", Call::Sync, EIO},
      {"disk full at the sync", Call::Sync, ENOSPC, P::FromThen},
      {"stat fails once", Call::Stat, EIO},
      {"stat refused from then on", Call::Stat, EACCES, P::FromThen},
      {"seek fails once", Call::Seek, EIO},
      {"seek fails from then on", Call::Seek, EIO, P::FromThen},
      {"rename fails once", Call::Rename, EIO},
      {"rename across devices", Call::Rename, EXDEV, P::FromThen},
      {"remove fails once", Call::Remove, EBUSY},
      {"close fails once", Call::Close, EIO},
      {"close fails from then on", Call::Close, EIO, P::FromThen},
      {"time fails once", Call::Time, EIO},
      {"time refused from then on", Call::Time, EPERM, P::FromThen},
  };
}

long enumerateFaultPoints(const FaultScenario& scenario, const FaultTrial& trial, long maxPoints) {
  long points = 0;
  for (long k = 1; k <= maxPoints; ++k) {
    const std::string label =
        scenario.name + " at " + callName(scenario.kind) + " call " + std::to_string(k);
    if (trial(plansAt(scenario, k), label) == 0) break;
    ++points;
  }
  return points;
}

PointsPerKind noPoints() {
  PointsPerKind points;
  for (int k = 0; k < sysio::callKinds; ++k) points[callName(static_cast<Call>(k))] = 0;
  return points;
}

PointsPerKind withOpenOf(const std::string& dosPath, PointsPerKind own) {
  FaultInjector counter;
  {
    HookScope scope(&counter);
    datafiles::RecordFile file(1);
    datafiles::openRecordFile(file, dosPath.c_str());
    datafiles::closeRecordFile(file);
  }
  for (int k = 0; k < sysio::callKinds; ++k)
    own[callName(static_cast<Call>(k))] += counter.calls(static_cast<Call>(k));
  return own;
}

PointsPerKind withNameLooksOf(const std::string& dosPath, long passes, PointsPerKind own) {
  datafiles::RecordFile file(1);
  datafiles::openRecordFile(file, dosPath.c_str());
  FaultInjector counter;
  {
    HookScope scope(&counter);
    sysio::whereNameLeads(file.stream, file.spelling);
  }
  datafiles::closeRecordFile(file);
  for (int k = 0; k < sysio::callKinds; ++k)
    own[callName(static_cast<Call>(k))] += passes * counter.calls(static_cast<Call>(k));
  return own;
}

PointsPerKind enumerateStandardScenarios(const std::string& operation, const FaultTrial& trial) {
  PointsPerKind most = noPoints();
  for (const FaultScenario& scenario : standardScenarios()) {
    const long points = enumerateFaultPoints(scenario, trial);
    std::printf("%s: %-28s %ld fault points\n", operation.c_str(), scenario.name.c_str(), points);
    long& kind = most[callName(scenario.kind)];
    // The maximum, not the sum, because scenarios of one kind walk the same operation: open
    // scenarios reaching 3, 5 and 4 points record 5.
    kind = std::max(kind, points);
  }
  return most;
}

long totalPoints(const PointsPerKind& points) {
  long total = 0;
  for (const auto& [kind, n] : points) total += n;
  return total;
}

}  // namespace testsupport

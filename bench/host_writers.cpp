#include "bench/host_writers.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>

#include "datafiles/byte_locks.h"
#include "datafiles/catalogue.h"
#include "datafiles/file_paths.h"
#include "datafiles/text_field.h"
#include "datafiles/user_record.h"
#include "sysio/testing/child_process.h"
#include "testsupport/file_bytes.h"

namespace bench {
namespace {

std::string goPath(const std::string& dir) { return dir + "/go"; }
std::string resultPath(const std::string& dir, int id) {
  return dir + "/result." + std::to_string(id);
}

// One writer: from the go file on, for busy, one read-modify-write of a
// random user record after another; the tally goes to its result file.
int runWriter(const std::string& systemDir, const sysio::RetryPolicy& policy, int id,
              Clock::duration busy) {
  enterSystem(systemDir, policy);
  datafiles::RecordFile users(datafiles::recordSize::users);
  datafiles::openUsersFile(users);
  const std::int32_t count = datafiles::recordCount(users);
  if (count <= 0) return 1;
  std::mt19937 random(static_cast<std::uint32_t>(id) + 1);
  while (datafiles::fileExists(goPath(systemDir).c_str()) == 0) sysio::sleepMilliseconds(1);
  WriterTally t;
  const Clock::time_point end = Clock::now() + busy;
  for (Clock::time_point now = Clock::now(); now < end;) {
    const auto n = static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(count)) + 1;
    datafiles::updateRecord(users, n, [](std::uint8_t* record, bool present) {
      constexpr datafiles::Field activity = datafiles::UserRecord::activityCount;
      if (present) datafiles::setU32(record, activity, datafiles::getU32(record, activity) + 1);
      return present;
    });
    const Clock::time_point after = Clock::now();
    ++t.writes;
    if (after - now > stallThreshold) ++t.stalls;
    t.longestMs = std::max(t.longestMs, millisecondsOf(after - now));
    now = after;
  }
  datafiles::closeRecordFile(users);
  std::ofstream(resultPath(systemDir, id)) << t.writes << ' ' << t.stalls << ' ' << t.longestMs;
  return 0;
}

}  // namespace

double millisecondsOf(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void enterSystem(const std::string& systemDir, const sysio::RetryPolicy& policy) {
  datafiles::copyBounded(datafiles::systemDir, sizeof datafiles::systemDir, systemDir);
  datafiles::probeShare();
  sysio::setRetryPolicy(policy);
}

HostWriters::HostWriters(int count, const std::string& systemDir, const sysio::RetryPolicy& policy,
                         Clock::duration busy)
    : dir_(systemDir) {
  for (int w = 0; w < count; ++w)
    children_.push_back(
        sysio::test::spawnChild([&, w] { return runWriter(systemDir, policy, w, busy); }));
}

HostWriters::~HostWriters() {
  for (const int child : children_) {
    sysio::test::killChild(child);
    sysio::test::waitChild(child);
  }
  std::remove(goPath(dir_).c_str());
}

void HostWriters::go() { testsupport::writeText(goPath(dir_), ""); }

bool HostWriters::finish(WriterTally& total) {
  bool ok = true;
  for (std::size_t w = 0; w < children_.size(); ++w) {
    if (sysio::test::waitChild(children_[w]) != 0) ok = false;
    std::ifstream result(resultPath(dir_, static_cast<int>(w)));
    WriterTally t;
    result >> t.writes >> t.stalls >> t.longestMs;
    total.writes += t.writes;
    total.stalls += t.stalls;
    total.longestMs = std::max(total.longestMs, t.longestMs);
  }
  children_.clear();
  std::remove(goPath(dir_).c_str());
  return ok;
}

}  // namespace bench

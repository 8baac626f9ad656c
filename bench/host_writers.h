#pragma once
// Nodes at work for the benchmarks: processes that rewrite random user
// records of USERS.DAT one after another, each read-modify-write through
// updateRecord under the retry policy given, as the host's nodes do (whose
// refused lock waits a whole second). Each writer tallies its updates and
// those that stalled. POSIX only: the writers are copies of the benchmark.

#include <chrono>
#include <string>
#include <vector>

#include "sysio/retry_policy.h"

namespace bench {

using Clock = std::chrono::steady_clock;

// An update that took longer than this is a stall.
inline constexpr auto stallThreshold = std::chrono::milliseconds(100);

struct WriterTally {
  long writes = 0;
  long stalls = 0;
  double longestMs = 0;
};

double millisecondsOf(Clock::duration d);

// Opens the system as a node would, waiting under the given policy.
void enterSystem(const std::string& systemDir, const sysio::RetryPolicy& policy);

class HostWriters {
 public:
  // count writers in the system at systemDir, waiting under policy; they
  // begin together once go() is called and write for busy.
  HostWriters(int count, const std::string& systemDir, const sysio::RetryPolicy& policy,
              Clock::duration busy);
  ~HostWriters();
  HostWriters(const HostWriters&) = delete;
  HostWriters& operator=(const HostWriters&) = delete;
  void go();
  // Waits for every writer to end; their tallies summed (the longest kept).
  // False when a writer failed.
  bool finish(WriterTally& total);

 private:
  std::string dir_;
  std::vector<int> children_;
};

}  // namespace bench

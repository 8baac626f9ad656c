#pragma once
// Console output of Google Benchmark plus the ratios between named pairs of
// benchmarks of the same run, since absolute times on shared machines drift
// and only a ratio taken in one run can be trusted.

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct RatioPair {
  std::string label;
  std::string numerator;  // benchmark name (as printed)
  std::string denominator;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the figures end up in logs and notes, where colour codes are noise.
  explicit RatioReporter(std::vector<RatioPair> pairs)
      : ConsoleReporter(OO_Tabular), pairs_(std::move(pairs)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    for (const RatioPair& p : pairs_) {
      const auto a = seconds_.find(p.numerator), b = seconds_.find(p.denominator);
      if (a == seconds_.end() || b == seconds_.end() || b->second <= 0) continue;
      GetOutputStream() << "ratio " << p.label << ": " << a->second / b->second << "\n";
    }
  }

 private:
  std::vector<RatioPair> pairs_;
  std::map<std::string, double> seconds_;
};

// The body of main() for a benchmark binary with ratio pairs.
inline int runWithRatios(int argc, char** argv, std::vector<RatioPair> pairs) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(pairs));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench

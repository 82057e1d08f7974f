// A console reporter that also keeps each benchmark's time per iteration (the median of its
// repetitions when it has them), so a run can end with the ratios of measured operations to
// their references.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace bench {

struct Ratio {
  std::string measured;
  std::string reference;
  double goal;  // 0 when there is none
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  // Prints "measured / reference = ratio" for every pair that ran.
  void PrintRatios(const std::vector<Ratio>& ratios) const;

 private:
  std::map<std::string, double> nanoseconds_;
  std::set<std::string> medians_;
};

}  // namespace bench

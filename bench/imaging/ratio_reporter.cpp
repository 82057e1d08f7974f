#include "bench/imaging/ratio_reporter.h"

#include <cstdio>

namespace bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const auto& run : runs) {
    if (run.error_occurred) continue;
    const double ns = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
    // With repetitions the median stands for the benchmark.
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
      nanoseconds_[run.run_name.function_name] = ns;
      medians_.insert(run.run_name.function_name);
    } else if (run.run_type == Run::RT_Iteration && medians_.count(run.benchmark_name()) == 0) {
      nanoseconds_[run.benchmark_name()] = ns;
    }
  }
  ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::PrintRatios(const std::vector<Ratio>& ratios) const {
  std::printf("\n%-44s %-30s %10s %10s %7s %6s\n", "measured", "reference", "time us", "ref us",
              "ratio", "goal");
  for (const auto& ratio : ratios) {
    const auto measured = nanoseconds_.find(ratio.measured);
    const auto reference = nanoseconds_.find(ratio.reference);
    if (measured == nanoseconds_.end() || reference == nanoseconds_.end()) continue;
    char goal[16] = "";
    if (ratio.goal > 0) std::snprintf(goal, sizeof goal, "%.2f", ratio.goal);
    std::printf("%-44s %-30s %10.1f %10.1f %7.3f %6s\n", ratio.measured.c_str(),
                ratio.reference.c_str(), measured->second / 1e3, reference->second / 1e3,
                measured->second / reference->second, goal);
  }
}

}  // namespace bench

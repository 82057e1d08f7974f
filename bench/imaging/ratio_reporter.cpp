#include "bench/imaging/ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

namespace {

// A filter that selects the benchmark registered under exactly this name, whatever the library
// appends to it for its settings ("/iterations:1/real_time", "/manual_time").
std::string ExactFilter(const std::string& name) {
  std::string filter = "^";
  for (const char c : name) {
    if (std::strchr(R"(\^$.|?*+()[]{})", c)) filter += '\\';
    filter += c;
  }
  return filter + "(/(iterations|repeats|min_time|real_time|process_time|manual_time|threads)[^/]*)*$";
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const auto& run : runs) {
    if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
      // Kept under the name it was registered with.
      const std::string& name = run.run_name.function_name;
      nanoseconds_[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
      if (!run.counters.empty()) counters_[name] = run.counters;
    }
  }
}

double RatioReporter::Nanoseconds(const std::string& name) const {
  const auto it = nanoseconds_.find(name);
  return it == nanoseconds_.end() ? 0 : it->second;
}

void RunInterleavedRatios(const std::vector<Ratio>& ratios, int rounds) {
  RatioReporter reporter;
  const auto time = [&](const std::string& name) {
    benchmark::RunSpecifiedBenchmarks(&reporter, ExactFilter(name));
    return reporter.Nanoseconds(name);
  };
  std::vector<std::vector<double>> measured(ratios.size()), reference(ratios.size()), ratio(ratios.size());
  for (int round = 0; round < rounds; ++round) {
    std::fprintf(stderr, "round %d of %d\n", round + 1, rounds);
    for (std::size_t i = 0; i < ratios.size(); ++i) {
      const double m = time(ratios[i].measured);
      const double r = time(ratios[i].reference);
      if (m <= 0 || r <= 0) continue;
      measured[i].push_back(m);
      reference[i].push_back(r);
      ratio[i].push_back(m / r);
    }
  }
  std::printf("\nMedians over %d interleaved rounds (measured, reference, measured, ...):\n", rounds);
  std::printf("%-46s %-36s %9s %9s %7s %13s %6s\n", "measured", "reference", "time us", "ref us",
              "ratio", "lowest-highest", "goal");
  for (std::size_t i = 0; i < ratios.size(); ++i) {
    if (ratio[i].empty()) continue;
    char goal[16] = "";
    if (ratios[i].goal > 0) std::snprintf(goal, sizeof goal, "%.2f", ratios[i].goal);
    const auto [low, high] = std::minmax_element(ratio[i].begin(), ratio[i].end());
    char range[32];
    std::snprintf(range, sizeof range, "%.3f-%.3f", *low, *high);
    std::printf("%-46s %-36s %9.1f %9.1f %7.3f %13s %6s\n", ratios[i].measured.c_str(),
                ratios[i].reference.c_str(), Median(measured[i]) / 1e3, Median(reference[i]) / 1e3,
                Median(ratio[i]), range, goal);
  }
  for (const auto& [name, counters] : reporter.Counters()) {
    std::printf("%s:", name.c_str());
    for (const auto& [key, counter] : counters) std::printf(" %s=%.2f", key.c_str(), counter.value);
    std::printf("\n");
  }
  std::fflush(stdout);
}

void RunOnce(const std::string& name) { benchmark::RunSpecifiedBenchmarks(ExactFilter(name)); }

int TakeRounds(int& argc, char** argv, int fallback) {
  int rounds = fallback;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      rounds = std::max(1, std::atoi(argv[i] + 9));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return rounds;
}

}  // namespace bench

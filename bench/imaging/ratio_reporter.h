// Ratios of measured operations to their references, each taken as the median over rounds in
// which the two run in turn (measured, reference, measured, reference, …), so that a load on
// the machine that comes and goes weighs on both sides of a round alike.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

struct Ratio {
  std::string measured;
  std::string reference;
  double goal;  // 0 when there is none
};

// Keeps each benchmark's last time per iteration, printing nothing.
class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override;
  // Nanoseconds per iteration of the last run of `name`; 0 when it did not run.
  double Nanoseconds(const std::string& name) const;
  // The counters of each benchmark's last run, by benchmark.
  const std::map<std::string, benchmark::UserCounters>& Counters() const { return counters_; }

 private:
  std::map<std::string, double> nanoseconds_;
  std::map<std::string, benchmark::UserCounters> counters_;
};

// Runs the registered benchmarks named by `ratios` in `rounds` rounds, each ratio's measured
// benchmark right before its reference, and prints per ratio the median times and the median,
// lowest and highest ratio of the rounds, then the counters the benchmarks set.
void RunInterleavedRatios(const std::vector<Ratio>& ratios, int rounds);

// Runs one registered benchmark by its exact name with the console reporter.
void RunOnce(const std::string& name);

// Takes "--rounds=N" out of the arguments; `fallback` when it is not there.
int TakeRounds(int& argc, char** argv, int fallback);

}  // namespace bench

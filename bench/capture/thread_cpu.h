// The CPU time of another thread of this process, found by its name: what a camera's own thread
// (its fetch thread, say) spends, measured from outside it.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace bench {

// The thread of this process named `name`; 0 when there is none.
inline pid_t ThreadNamed(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) return static_cast<pid_t>(std::stoi(task.path().filename()));
  }
  return 0;
}

// Nanoseconds of CPU the thread has used; the kernel's per-thread CPU clock of its id, which
// clock_gettime reads to the nanosecond where /proc counts ticks.
inline std::int64_t ThreadCpuNs(pid_t tid) {
  constexpr clockid_t kSchedPerThread = 6;  // CPUCLOCK_SCHED | CPUCLOCK_PERTHREAD_MASK
  const clockid_t clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | kSchedPerThread);
  timespec t{};
  if (::clock_gettime(clock, &t) != 0) return 0;
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace bench

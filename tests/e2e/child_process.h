// A program started by a test, its standard output and error collected in a file, waited for
// with a time-out and killed if it outlives the test.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // `environment` entries NAME=VALUE are added to the test's own environment.
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment = {});
  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // The exit code once the program has ended within the time-out; -signal when a signal ended it.
  std::optional<int> Wait(int timeoutMs);
  void Signal(int signal);
  // Everything the program wrote so far.
  std::string Output() const;

 private:
  pid_t pid_ = -1;
  std::string outputPath_;
};

// Starts a program, waits for it and returns its exit code (nullopt after the time-out) and output.
struct RunResult {
  std::optional<int> exitCode;
  std::string output;
};
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs);

}  // namespace e2e

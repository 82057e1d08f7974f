#include "tests/e2e/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/spawn.h"

namespace e2e {

ChildProcess::~ChildProcess() {
  if (pid_ > 0) testsupport::KillAndReap(pid_);
  if (!outputPath_.empty()) ::unlink(outputPath_.c_str());
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvelo-e2e-output-XXXXXX").string();
  const int out = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (out < 0) return false;
  outputPath_ = pattern;
  pid_ = testsupport::Spawn(program, arguments, out, out, environment);
  ::close(out);
  return pid_ > 0;
}

std::optional<int> ChildProcess::Wait(int timeoutMs) {
  if (pid_ <= 0) return std::nullopt;
  const std::optional<int> status = testsupport::WaitForExit(pid_, timeoutMs);
  if (!status) return std::nullopt;
  pid_ = -1;
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -WTERMSIG(*status);
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

std::string ChildProcess::Output() const {
  std::ifstream in(outputPath_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments, int timeoutMs) {
  ChildProcess child;
  RunResult result;
  if (!child.Start(program, arguments)) return result;
  result.exitCode = child.Wait(timeoutMs);
  result.output = child.Output();
  return result;
}

}  // namespace e2e

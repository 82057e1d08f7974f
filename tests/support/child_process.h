// A program run by a test, with its standard output and error read through pipes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // With `input` its standard input is a pipe the test writes to (WriteLine); otherwise the
  // test's own.
  bool Start(const std::string& program, const std::vector<std::string>& args, bool input = false);
  // Writes `line` and a line end to the program's standard input; false when it cannot.
  bool WriteLine(const std::string& line);
  // The next line of standard output (without its line end); nothing at its end or time-out.
  std::optional<std::string> ReadLine(int timeoutMs = 10000);
  // The exit status once the program has ended; nothing after the time-out or when it was
  // ended by a signal.
  std::optional<int> Wait(int timeoutMs = 10000);
  // Everything on standard output and error after the last line read, once the program ended.
  std::string RestOfOutput();
  std::string Errors();
  void Signal(int signal);

 private:
  std::string ReadAll(int& fd);

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  int in_ = -1;
  std::string pending_;
  bool exited_ = false;
  int status_ = 0;
};

}  // namespace testsupport

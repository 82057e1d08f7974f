// A program run on a pseudo-terminal of the test's own, as a user in front of a terminal runs it:
// the test waits for what it shows, then types a line.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class PtySession {
 public:
  PtySession() = default;
  ~PtySession();  // kills a program still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // `environment` entries NAME=VALUE are added to the test's own environment.
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment);
  // Waits until `text` shows after the end of the last match; true when it did within the
  // time-out. What showed before it is kept in Before().
  bool Expect(const std::string& text, int timeoutMs = 20000);
  const std::string& Before() const { return before_; }
  // Everything shown so far.
  const std::string& Transcript() const { return shown_; }
  // Types `line` and Enter.
  void Type(const std::string& line) { TypeRaw(line + "\n"); }
  void TypeRaw(const std::string& bytes);
  // The exit status once the program has ended within the time-out; -signal when a signal
  // ended it.
  std::optional<int> Wait(int timeoutMs = 20000);
  // The terminal's own end (the program's side), for its settings.
  std::string TerminalPath() const;

 private:
  bool ReadMore(int timeoutMs);

  pid_t pid_ = -1;
  int master_ = -1;
  std::string shown_;
  std::size_t matched_ = 0;
  std::string before_;
};

}  // namespace testsupport

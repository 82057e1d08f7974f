#include "tests/support/pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "tests/support/spawn.h"

namespace testsupport {

PtySession::~PtySession() {
  if (pid_ > 0) testsupport::KillAndReap(pid_);
  if (master_ >= 0) ::close(master_);
}

bool PtySession::Start(const std::string& program, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  const pid_t pid = ::forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid < 0) return false;
  if (pid == 0) {
    for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
    ::execv(program.c_str(), args.data());
    ::_exit(127);
  }
  pid_ = pid;
  return true;
}

bool PtySession::ReadMore(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) != 1) return false;
  char buffer[4096];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  // EIO: the program's side is closed, the program has ended.
  if (n <= 0) return false;
  shown_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool PtySession::Expect(const std::string& text, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const std::size_t at = shown_.find(text, matched_);
    if (at != std::string::npos) {
      before_ = shown_.substr(matched_, at - matched_);
      matched_ = at + text.size();
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadMore(static_cast<int>(left.count()))) return false;
  }
}

void PtySession::TypeRaw(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::optional<int> PtySession::Wait(int timeoutMs) {
  if (pid_ <= 0) return std::nullopt;
  // Whatever the program still shows is taken in, so it never blocks on a full terminal.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      while (ReadMore(0)) {
      }
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return -WTERMSIG(status);
      return std::nullopt;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    if (!ReadMore(10)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string PtySession::TerminalPath() const {
  const char* name = ::ptsname(master_);
  return name ? name : "";
}

}  // namespace testsupport

#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "tests/support/spawn.h"

namespace testsupport {

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !exited_) KillAndReap(pid_);
  if (out_ >= 0) ::close(out_);
  if (err_ >= 0) ::close(err_);
  if (in_ >= 0) ::close(in_);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args, bool input) {
  int out[2];
  int err[2];
  int in[2] = {-1, -1};
  if (::pipe2(out, O_CLOEXEC) != 0) return false;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return false;
  }
  if (input && ::pipe2(in, O_CLOEXEC) != 0) {
    for (const int fd : {out[0], out[1], err[0], err[1]}) ::close(fd);
    return false;
  }
  pid_ = Spawn(program, args, out[1], err[1], {}, in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (input) ::close(in[0]);
  out_ = out[0];
  err_ = err[0];
  in_ = in[1];
  return pid_ > 0;
}

bool ChildProcess::WriteLine(const std::string& line) {
  if (in_ < 0) return false;
  const std::string bytes = line + "\n";
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::optional<std::string> ChildProcess::ReadLine(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{out_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::optional<int> ChildProcess::Wait(int timeoutMs) {
  if (pid_ <= 0) return std::nullopt;
  if (!exited_) {
    const std::optional<int> status = WaitForExit(pid_, timeoutMs);
    exited_ = status.has_value();
    if (exited_) status_ = *status;
  }
  if (!exited_ || !WIFEXITED(status_)) return std::nullopt;
  return WEXITSTATUS(status_);
}

std::string ChildProcess::ReadAll(int& fd) {
  std::string all;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) all.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  fd = -1;
  return all;
}

std::string ChildProcess::RestOfOutput() {
  if (out_ < 0) return std::exchange(pending_, {});
  return std::exchange(pending_, {}) + ReadAll(out_);
}

std::string ChildProcess::Errors() { return err_ < 0 ? "" : ReadAll(err_); }

void ChildProcess::Signal(int signal) {
  if (pid_ > 0 && !exited_) ::kill(pid_, signal);
}

}  // namespace testsupport

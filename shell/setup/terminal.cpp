#include "shell/setup/terminal.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

// The terminal's settings while the echo is off, for a signal that ends the program meanwhile:
// it must not leave the user's terminal blind.
termios g_savedSettings;
volatile std::sig_atomic_t g_echoOffFd = -1;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RestoreEchoAndEnd(int signal) {
  if (g_echoOffFd >= 0) ::tcsetattr(g_echoOffFd, TCSANOW, &g_savedSettings);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Turns the echo off for its lifetime when `fd` is a terminal.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &g_savedSettings) != 0) return;
    struct sigaction restore {};
    restore.sa_handler = RestoreEchoAndEnd;
    sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], &restore, &previous_[i]);
    }
    termios quiet = g_savedSettings;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    quiet.c_lflag |= ECHONL;
    g_echoOffFd = fd_;
    active_ = ::tcsetattr(fd_, TCSADRAIN, &quiet) == 0;
  }
  ~EchoOff() {
    if (g_echoOffFd != fd_) return;
    if (active_) ::tcsetattr(fd_, TCSADRAIN, &g_savedSettings);
    g_echoOffFd = -1;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  const int fd_;
  bool active_ = false;
  struct sigaction previous_[std::size(kEndingSignals)] {};
};

}  // namespace

void Terminal::Write(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(out_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::optional<std::string> Terminal::ReadLine() {
  if (ended_) return std::nullopt;
  // A byte at a time, so nothing typed after the line is taken from the next question.
  std::string line;
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(in_, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended_ = true;
      if (!any) return std::nullopt;
      return line;
    }
    any = true;
    if (c == '\n') return line;
    if (c != '\r') line += c;
  }
}

std::optional<std::string> Terminal::ReadSecretLine(const std::string& prompt) {
  EchoOff quiet(in_);
  Write(prompt);
  return ReadLine();
}

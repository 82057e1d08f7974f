// Signals reach the program as calls on the watcher thread: SIGTERM and SIGINT as termination
// requests, SIGHUP as a reload request when the program asks for one. Each case runs in a child
// process of its own, as the blocked signals are the whole process's business.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "platform/termination.h"

namespace {

// The next byte the child reports, within the time-out.
std::optional<char> ReadReport(int fd, int timeoutMs = 10000) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) != 1) return std::nullopt;
  char c = 0;
  if (::read(fd, &c, 1) != 1) return std::nullopt;
  return c;
}

// A child that reports 'T' for each termination request and 'R' for each reload request on
// the pipe, after an 'S' once it watches.
pid_t StartWatchingChild(bool watchReload, int& reports) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const int out = fds[1];
    const auto report = [out](char c) { (void)!::write(out, &c, 1); };
    std::function<void()> onReload;
    if (watchReload) onReload = [report] { report('R'); };
    platform::WatchTerminationRequests([report] { report('T'); }, onReload);
    report('S');
    for (;;) ::pause();
  }
  ::close(fds[1]);
  reports = fds[0];
  return pid;
}

struct SignalCase {
  const char* name;
  bool watchReload;
  std::vector<int> signals;
  const char* reports;  // one byte per signal
  int killedBy;         // the signal that ends the child at the end, 0 for none
};

TEST(Termination, SignalsBecomeRequestsOnTheWatcherThread) {
  const SignalCase cases[] = {
      {"termination and reload", true, {SIGHUP, SIGTERM, SIGINT, SIGHUP}, "RTTR", 0},
      {"termination only", false, {SIGTERM, SIGINT}, "TT", 0},
      // Nobody asked for reloads: a hang-up ends the program as it always did.
      {"hang-up unwatched", false, {SIGHUP}, "", SIGHUP},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    int reports = -1;
    const pid_t child = StartWatchingChild(c.watchReload, reports);
    ASSERT_GT(child, 0);
    ASSERT_EQ(ReadReport(reports), 'S');
    std::string seen;
    for (std::size_t i = 0; i < c.signals.size(); ++i) {
      ::kill(child, c.signals[i]);
      if (i < std::char_traits<char>::length(c.reports)) {
        const auto report = ReadReport(reports);
        ASSERT_TRUE(report) << "no report after signal " << c.signals[i];
        seen += *report;
      }
    }
    EXPECT_EQ(seen, c.reports);
    if (c.killedBy == 0) ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.killedBy == 0 ? SIGKILL : c.killedBy);
    ::close(reports);
  }
}

}  // namespace

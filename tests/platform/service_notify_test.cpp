// The service manager's side of the notifications: a datagram socket of the test's own, named
// in NOTIFY_SOCKET as systemd names its own.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/service_notify.h"
#include "tests/support/temp_folder.h"

namespace {

class ServiceManager {
 public:
  ServiceManager() {
    path_ = (folder_.Path() / "notify").string();
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path_.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::setenv("NOTIFY_SOCKET", path_.c_str(), 1);
  }
  ~ServiceManager() {
    ::unsetenv("NOTIFY_SOCKET");
    ::close(fd_);
  }

  bool Bound() const { return bound_; }
  // The next notification, nothing within the time-out.
  std::optional<std::string> Next(int timeoutMs = 5000) const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) != 1) return std::nullopt;
    char buffer[256];
    const ssize_t length = ::recv(fd_, buffer, sizeof buffer, 0);
    if (length < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
  }

 private:
  testsupport::TempFolder folder_;
  std::string path_;
  int fd_ = -1;
  bool bound_ = false;
};

TEST(ServiceNotify, EachStateReachesTheServiceManagerAsItsLine) {
  ServiceManager manager;
  ASSERT_TRUE(manager.Bound());
  platform::NotifyServiceReady();
  EXPECT_EQ(manager.Next(), "READY=1");
  platform::NotifyServiceReloading();
  EXPECT_EQ(manager.Next(), "RELOADING=1");
  platform::NotifyServiceWatchdog();
  EXPECT_EQ(manager.Next(), "WATCHDOG=1");
  platform::NotifyServiceStopping();
  EXPECT_EQ(manager.Next(), "STOPPING=1");
}

struct WatchdogCase {
  const char* name;
  const char* usec;  // WATCHDOG_USEC, nullptr for none
  bool ownPid;       // WATCHDOG_PID names this process (false: another one)
  std::optional<std::chrono::microseconds> interval;
};

TEST(ServiceNotify, TheWatchdogIsFedAtHalfTheUnitsIntervalWhenItAsksThisProcess) {
  using std::chrono::microseconds;
  const WatchdogCase cases[] = {
      {"asked", "30000000", true, microseconds(15000000)},
      {"no watchdog", nullptr, true, std::nullopt},
      {"asked of another process", "30000000", false, std::nullopt},
      {"not a number", "soon", true, std::nullopt},
      {"zero", "0", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.usec) {
      ::setenv("WATCHDOG_USEC", c.usec, 1);
    } else {
      ::unsetenv("WATCHDOG_USEC");
    }
    const pid_t pid = c.ownPid ? ::getpid() : ::getppid();
    ::setenv("WATCHDOG_PID", std::to_string(pid).c_str(), 1);
    EXPECT_EQ(platform::ServiceWatchdogInterval(), c.interval);
  }
  ::unsetenv("WATCHDOG_USEC");
  ::unsetenv("WATCHDOG_PID");
}

}  // namespace

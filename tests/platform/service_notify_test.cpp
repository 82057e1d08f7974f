// The service manager's side of the notifications is a socket of the test's own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/service_notify.h"
#include "tests/support/notify_socket.h"

namespace {

TEST(ServiceNotify, EachStateReachesTheServiceManagerAsItsLine) {
  testsupport::NotifySocket manager;
  ASSERT_TRUE(manager.Bound());
  ::setenv("NOTIFY_SOCKET", manager.Path().c_str(), 1);
  platform::NotifyServiceReady();
  EXPECT_EQ(manager.Next(), "READY=1");
  platform::NotifyServiceReloading();
  EXPECT_EQ(manager.Next(), "RELOADING=1");
  platform::NotifyServiceWatchdog();
  EXPECT_EQ(manager.Next(), "WATCHDOG=1");
  platform::NotifyServiceStopping();
  EXPECT_EQ(manager.Next(), "STOPPING=1");
  ::unsetenv("NOTIFY_SOCKET");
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

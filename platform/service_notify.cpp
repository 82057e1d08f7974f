#include "platform/service_notify.h"

#include <systemd/sd-daemon.h>

namespace platform {

void NotifyServiceReady() { sd_notify(0, "READY=1"); }

void NotifyServiceReloading() { sd_notify(0, "RELOADING=1"); }

void NotifyServiceStopping() { sd_notify(0, "STOPPING=1"); }

std::optional<std::chrono::microseconds> ServiceWatchdogInterval() {
  std::uint64_t usec = 0;
  if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0) return std::nullopt;
  return std::chrono::microseconds(usec / 2);
}

void NotifyServiceWatchdog() { sd_notify(0, "WATCHDOG=1"); }

}  // namespace platform

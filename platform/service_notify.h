// Telling the service manager how the program stands (systemd's notification socket, through
// libsystemd's sd_notify). Outside a service, with no NOTIFY_SOCKET, every call does nothing.
#pragma once

#include <chrono>
#include <optional>

namespace platform {

// "READY=1": the program serves; a Type=notify unit counts as started from here on.
void NotifyServiceReady();
// "RELOADING=1": the settings are being read again; NotifyServiceReady follows once it serves.
void NotifyServiceReloading();
// "STOPPING=1": the program is ending.
void NotifyServiceStopping();

// How often to feed the watchdog (half the interval the unit gives in WATCHDOG_USEC), when the
// unit asks this process for one; nullopt otherwise.
std::optional<std::chrono::microseconds> ServiceWatchdogInterval();
// "WATCHDOG=1": the program is alive.
void NotifyServiceWatchdog();

}  // namespace platform

#include "shell/headless/headless_server.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "core/server_core.h"
#include "platform/service_notify.h"
#include "platform/termination.h"
#include "shell/headless/headless_events.h"
#include "shell/headless/headless_refusal.h"
#include "shell/headless/service_requests.h"

namespace {

constexpr int kExitNoStore = 1;
// How long readiness waits for the listeners: they open on threads of their own, and one whose
// port cannot be opened keeps trying (and says so) while the rest serves.
constexpr std::chrono::seconds kListeningWait{5};

// The settings read from the store, with no first run: nobody is there to answer it. The exit
// status when the server may not run with them.
std::optional<int> LoadSettingsOrRefuse(CServerCore& core) {
  if (!core.LoadSettings({})) return kExitNoStore;
  if (const auto refusal = HeadlessStartRefusal(*core.Settings())) {
    std::fputs((*refusal + "\n").c_str(), stderr);
    return kExitNotConfigured;
  }
  return std::nullopt;
}

// Serving: the relay links are on their way; in direct mode the listeners listen (or are given
// up on for readiness).
void NotifyServing(CServerCore& core, HeadlessEvents& events) {
  if (core.Settings()->UseRouter == 0) events.WaitListening(kListeningWait);
  platform::NotifyServiceReady();
}

}  // namespace

int RunHeadlessServer() {
  // The signal watcher lives as long as the process, and so does what it hands requests to:
  // never destroyed, so a signal that comes while the program exits finds it still there.
  static ServiceRequests* const requests = new ServiceRequests();
  platform::WatchTerminationRequests([] { requests->Terminate(); }, [] { requests->Reload(); });

  HeadlessEvents events;
  CServerCore core(events);
  if (const auto refused = LoadSettingsOrRefuse(core)) return *refused;
  core.Start();
  NotifyServing(core, events);
  const auto watchdog = platform::ServiceWatchdogInterval();
  int status = 0;
  for (;;) {
    const auto request = requests->Wait(watchdog);
    if (watchdog) platform::NotifyServiceWatchdog();
    if (!request) continue;
    if (*request == ServiceRequests::Request::Terminate) break;
    platform::NotifyServiceReloading();
    core.StopServer();
    if (const auto refused = LoadSettingsOrRefuse(core)) {
      status = *refused;
      break;
    }
    // The IP camera list may have changed too.
    core.RebuildCameras();
    core.StartServer();
    NotifyServing(core, events);
  }
  platform::NotifyServiceStopping();
  core.Stop();
  return status;
}

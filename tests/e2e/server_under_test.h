// The real orvelo-server, offscreen, with a store prepared in a settings folder of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "capture/ip_camera_list.h"
#include "shell/server_settings.h"
#include "tests/e2e/child_process.h"
#include "tests/support/temp_config_home.h"

namespace e2e {

// True when a TCP socket listens on `port` in the caller's network namespace.
bool IsListening(std::uint16_t port);
// Waits for a listener on `port` within the time-out.
bool WaitListening(std::uint16_t port, int timeoutMs = 20000);

// Direct mode on the ports 7800 and 7801 with one phone allowed.
ServerSettings DirectModeSettings(const std::string& phoneId, const std::string& password,
                                  const std::string& site);

class ServerUnderTest {
 public:
  ServerUnderTest() = default;
  ~ServerUnderTest();
  ServerUnderTest(const ServerUnderTest&) = delete;
  ServerUnderTest& operator=(const ServerUnderTest&) = delete;

  // Writes `settings` (and an empty camera list) to the store, then starts the program, offscreen
  // unless `environment` names another QT_QPA_PLATFORM.
  bool Start(const ServerSettings& settings, const std::vector<std::string>& environment = {});
  // The same with these network cameras in the store.
  bool Start(const ServerSettings& settings, const IPCameraList& cameras,
             const std::vector<std::string>& environment = {});
  // The same as `orvelo-server --headless`: no window, no display and no Qt platform in its
  // environment (the test's own must have none either). Restarts stay headless.
  bool StartHeadless(const ServerSettings& settings, const IPCameraList& cameras,
                     const std::vector<std::string>& environment = {});
  // Headless on the store as it is (one the test prepared another way, or an empty one).
  bool StartHeadlessOnStore(const std::vector<std::string>& environment = {});
  // Starts the program again on the store it left, once it has ended.
  bool Restart(const std::vector<std::string>& environment = {}) { return Launch(environment); }
  // Starts the program on an empty store: a first run.
  bool StartFirstRun(const std::vector<std::string>& environment);
  // Waits until the program's test hook reports a window of `templateId` shown.
  bool WaitShown(int templateId, int timeoutMs = 30000) const;
  // The exit code once the program has ended within the time-out.
  std::optional<int> Wait(int timeoutMs) { return process_.Wait(timeoutMs); }
  void Signal(int signal) { process_.Signal(signal); }
  // SIGTERM, then the exit code once the program has ended.
  std::optional<int> Stop(int timeoutMs = 20000);
  std::string Output() const { return process_.Output(); }
  // The program's process, for what it holds (descriptors, memory).
  pid_t Pid() const { return process_.Pid(); }

 private:
  bool Launch(const std::vector<std::string>& environment);

  testsupport::TempConfigHome home_;
  ChildProcess process_;
  bool headless_ = false;
};

}  // namespace e2e

#include "tests/e2e/server_under_test.h"

#include <signal.h>

#include <fstream>
#include <sstream>

#include "capture/ip_camera_list.h"
#include "shell/settings_store.h"
#include "tests/e2e/ui_script.h"
#include "tests/support/wait_until.h"

namespace e2e {

namespace {

constexpr const char* kListenState = "0A";

bool ListensIn(const char* table, std::uint16_t port) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // column titles
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    const auto colon = local.find(':');
    if (colon == std::string::npos || state != kListenState) continue;
    if (std::stoul(local.substr(colon + 1), nullptr, 16) == port) return true;
  }
  return false;
}

}  // namespace

ServerSettings DirectModeSettings(const std::string& phoneId, const std::string& password,
                                  const std::string& site) {
  ServerSettings settings;
  settings.UseRouter = 0;
  settings.ServerPort = 7800;
  settings.ServerCmdPort = 7801;
  settings.ServerPassword = password;
  settings.Location = site;
  settings.PhoneIMEI[0] = phoneId;
  settings.AccessIMEI[0] = 1;
  return settings;
}

bool IsListening(std::uint16_t port) { return ListensIn("/proc/self/net/tcp", port); }

bool WaitListening(std::uint16_t port, int timeoutMs) {
  return testsupport::WaitUntil([port] { return IsListening(port); }, timeoutMs);
}

ServerUnderTest::~ServerUnderTest() {
  if (process_.Running()) Stop();
}

bool ServerUnderTest::Start(const ServerSettings& settings, const std::vector<std::string>& environment) {
  return Start(settings, IPCameraList{}, environment);
}

bool ServerUnderTest::Start(const ServerSettings& settings, const IPCameraList& cameras,
                            const std::vector<std::string>& environment) {
  if (!SaveSettings(settings, cameras)) return false;
  return Launch(environment);
}

bool ServerUnderTest::StartFirstRun(const std::vector<std::string>& environment) { return Launch(environment); }

bool ServerUnderTest::StartHeadless(const ServerSettings& settings, const IPCameraList& cameras,
                                    const std::vector<std::string>& environment) {
  if (!SaveSettings(settings, cameras)) return false;
  return StartHeadlessOnStore(environment);
}

bool ServerUnderTest::StartHeadlessOnStore(const std::vector<std::string>& environment) {
  headless_ = true;
  return Launch(environment);
}

bool ServerUnderTest::Launch(const std::vector<std::string>& environment) {
  if (headless_) return process_.Start(ORVELO_SERVER_PATH, {"--headless"}, environment);
  // The caller's entries come first, so they win over the offscreen default.
  std::vector<std::string> all = environment;
  all.push_back("QT_QPA_PLATFORM=offscreen");
  return process_.Start(ORVELO_SERVER_PATH, {}, all);
}

bool ServerUnderTest::WaitShown(int templateId, int timeoutMs) const {
  return testsupport::WaitUntil(
      [&] { return ShownAt(process_.Output(), templateId) != std::string::npos; }, timeoutMs);
}

std::optional<int> ServerUnderTest::Stop(int timeoutMs) {
  process_.Signal(SIGTERM);
  return process_.Wait(timeoutMs);
}

}  // namespace e2e

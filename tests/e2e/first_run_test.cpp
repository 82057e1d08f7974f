#include <gtest/gtest.h>

#include <signal.h>

#include <ctime>
#include <string>
#include <vector>

#include "capture/ip_camera_list.h"
#include "resources/resource_ids.h"
#include "shell/relay_configuration_update.h"
#include "shell/settings_store.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/phone_run.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/server_under_test.h"
#include "tests/e2e/ui_script.h"

namespace {

const std::string kPhone = "356938035643809";
const std::string kPassword = "first-run secret";
// The relay of these tests takes servers at ports of its own, which the server can only learn
// from the relay's configuration line; phones reach it at the ports they always use.
constexpr std::uint16_t kConfigPort = 7880;
constexpr std::uint16_t kRelayServerStreamPort = 7810;
constexpr std::uint16_t kRelayServerCommandPort = 7811;
constexpr std::uint16_t kPhoneStreamPort = 7900;
constexpr std::uint16_t kPhoneCommandPort = 7901;
constexpr int kReconnectWaitSeconds = 90;

using e2e::Step;

// The user's first run: the password twice, the relay information read, and in Access Settings
// relay use ("NO" only when `direct`), the phone's ID and its "Phone access".
std::vector<std::string> FirstRunSteps(bool direct) {
  using namespace resources;
  std::vector<std::string> steps = {
      Step(IDD_SERVER_PASSWORD, "type 1040 " + kPassword),
      Step(IDD_SERVER_PASSWORD, "type 1042 " + kPassword),
      Step(IDD_SERVER_PASSWORD, "click 1"),
      Step(IDD_ROUTER_INFO, "click 1"),
  };
  if (direct) steps.push_back(Step(IDD_ACCESS_SETTINGS, "click 1011"));
  steps.push_back(Step(IDD_ACCESS_SETTINGS, "type 1014 " + kPhone));
  steps.push_back(Step(IDD_ACCESS_SETTINGS, "click 1035"));
  steps.push_back(Step(IDD_ACCESS_SETTINGS, "click 1"));
  return steps;
}

// The real program on an empty store, in a network namespace of the test's own, its first run
// played through its windows.
class FirstRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!e2e::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
  }

  void TearDown() override {
    if (IsSkipped()) return;
    if (relay_.Running()) {
      relay_.Signal(SIGTERM);
      EXPECT_EQ(relay_.Wait(20000), 0) << relay_.Output();
    }
  }

  // Plays the first run and waits for the main window.
  void PlayFirstRun(bool direct) {
    script_ = std::make_unique<e2e::UiScript>(FirstRunSteps(direct));
    ASSERT_TRUE(server_.StartFirstRun({script_->Environment()}));
    ASSERT_TRUE(server_.WaitShown(resources::IDD_MAIN_WINDOW)) << server_.Output();
    // The three dialogs came in their order, all before the main window.
    const std::string output = server_.Output();
    const std::size_t password = e2e::ShownAt(output, resources::IDD_SERVER_PASSWORD);
    const std::size_t info = e2e::ShownAt(output, resources::IDD_ROUTER_INFO);
    const std::size_t access = e2e::ShownAt(output, resources::IDD_ACCESS_SETTINGS);
    EXPECT_LT(password, info) << output;
    EXPECT_LT(info, access) << output;
    EXPECT_LT(access, e2e::ShownAt(output, resources::IDD_MAIN_WINDOW)) << output;
    EXPECT_EQ(output.find("ui-script: cannot"), std::string::npos) << output;
  }

  void ExpectPhoneServed(const std::vector<std::string>& where) {
    std::vector<std::string> arguments{"--id", kPhone, "--password", kPassword, "--frames", "5",
                                       "--retry-seconds", std::to_string(kReconnectWaitSeconds)};
    arguments.insert(arguments.end(), where.begin(), where.end());
    const auto run = e2e::RunPhone(arguments, (kReconnectWaitSeconds + 60) * 1000);
    ASSERT_EQ(run.exitCode, 0) << run.output << "\nserver:\n" << server_.Output() << "\nrelay:\n" << relay_.Output();
    for (const char* expectation : {"result=ok", "frames=5", "decode_failures=0"}) {
      std::string message;
      EXPECT_TRUE(e2e::SummaryHolds(run.summary, expectation, message)) << message << "\n" << run.output;
    }
  }

  // What the first run left in the store, read once the program has ended.
  ServerSettings Stored() {
    EXPECT_EQ(server_.Stop(), 0) << server_.Output();
    ServerSettings stored;
    IPCameraList cameras;
    EXPECT_TRUE(LoadSettings(stored, cameras, [](ServerSettings&) {
      ADD_FAILURE() << "a first run again";
      return false;
    }));
    return stored;
  }

  e2e::ServerUnderTest server_;
  e2e::ChildProcess relay_;
  std::unique_ptr<e2e::UiScript> script_;
};

TEST_F(FirstRun, DirectModeServesThePhoneEnteredInAccessSettings) {
  PlayFirstRun(true);
  ASSERT_TRUE(e2e::WaitListening(7800) && e2e::WaitListening(7801)) << server_.Output();
  ExpectPhoneServed({});
  const ServerSettings s = Stored();
  EXPECT_EQ(s.UseRouter, 0);
  EXPECT_EQ(s.ServerPassword, kPassword);
  EXPECT_EQ(s.PhoneIMEI[0], kPhone);
  EXPECT_EQ(s.PhoneIMEI[4], kPhone + "P");
  EXPECT_EQ(s.AccessIMEI[0], 1);
  EXPECT_EQ(s.AccessIMEI[4], 0);
}

// Relay use "YES": the start after Access Settings reads the relay's configuration line, so the
// server signs on at the relay's own server ports, and the phone watches through the relay.
TEST_F(FirstRun, RelayModeTakesTheRelaysConfigurationAndServesThePhoneThroughIt) {
  ASSERT_TRUE(relay_.Start(ORVELO_RELAY_PATH,
                           {"--config-port", std::to_string(kConfigPort),
                            "--server-stream-port", std::to_string(kRelayServerStreamPort),
                            "--server-command-port", std::to_string(kRelayServerCommandPort),
                            "--phone-stream-port", std::to_string(kPhoneStreamPort),
                            "--phone-command-port", std::to_string(kPhoneCommandPort)}));
  ASSERT_TRUE(e2e::WaitListening(kConfigPort)) << relay_.Output();
  PlayFirstRun(false);
  ExpectPhoneServed({"--stream-port", std::to_string(kPhoneStreamPort), "--command-port",
                     std::to_string(kPhoneCommandPort)});
  const ServerSettings s = Stored();
  EXPECT_EQ(s.UseRouter, 1);
  EXPECT_EQ(s.ServerPassword, kPassword);
  EXPECT_EQ(s.ServerPort, kRelayServerStreamPort);
  EXPECT_EQ(s.ServerCmdPort, kRelayServerCommandPort);
  EXPECT_FALSE(RelayUpdateDue(s.LastUpdate, std::time(nullptr)));  // updated today
  EXPECT_NE(relay_.Output().find("config GET /qrv/config/relay/std_45.html 200"), std::string::npos)
      << relay_.Output();
}

}  // namespace

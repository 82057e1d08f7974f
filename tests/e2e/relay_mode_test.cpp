#include <gtest/gtest.h>

#include <signal.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/phone_run.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/server_under_test.h"
#include "tests/support/wait_until.h"

namespace {

const std::string kPhone = "123456789012345";
const std::string kPassword = "e2e-secret";
const std::string kSite = "E2E Relay Site";
// Where the relay takes the server's sign-ons, and where phones reach it.
constexpr std::uint16_t kServerStreamPort = 7800;
constexpr std::uint16_t kServerCommandPort = 7801;
constexpr std::uint16_t kPhoneStreamPort = 7900;
constexpr std::uint16_t kPhoneCommandPort = 7901;
// Loopback addresses of the test's own namespace: one with a relay, one without.
constexpr std::uint32_t kRelayUp = 0x7F000001u;    // 127.0.0.1
constexpr std::uint32_t kRelayDown = 0x7F000002u;  // 127.0.0.2
// The server's links retry the relay on their own schedule; waits for them are generous.
constexpr int kReconnectWaitSeconds = 90;

ServerSettings RelayModeSettings(std::uint32_t primary, std::uint32_t secondary) {
  ServerSettings settings;
  settings.UseRouter = 1;
  settings.ServerPort = kServerStreamPort;
  settings.ServerCmdPort = kServerCommandPort;
  settings.RouterPrimeIP = primary;
  settings.RouterSecondIP = secondary;
  settings.LastUpdate = std::time(nullptr);  // no configuration update is due
  settings.ServerPassword = kPassword;
  settings.Location = kSite;
  settings.PhoneIMEI[0] = kPhone;
  settings.AccessIMEI[0] = 1;
  return settings;
}

std::vector<std::string> PhoneArguments(const std::vector<std::string>& more) {
  std::vector<std::string> arguments{"--id", kPhone, "--password", kPassword,
                                     "--stream-port", std::to_string(kPhoneStreamPort),
                                     "--command-port", std::to_string(kPhoneCommandPort),
                                     "--retry-seconds", std::to_string(kReconnectWaitSeconds)};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The server in relay mode and orvelo-relay on 127.0.0.1, in a network namespace of the test's own.
class RelayMode : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!e2e::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
  }

  void TearDown() override {
    if (IsSkipped()) return;
    EXPECT_EQ(server_.Stop(), 0) << server_.Output();
    StopRelay();
  }

  void StartRelay() {
    ASSERT_TRUE(relay_.Start(ORVELO_RELAY_PATH, {"--server-stream-port", std::to_string(kServerStreamPort),
                                                  "--server-command-port", std::to_string(kServerCommandPort),
                                                  "--phone-stream-port", std::to_string(kPhoneStreamPort),
                                                  "--phone-command-port", std::to_string(kPhoneCommandPort)}));
    for (std::uint16_t port : {kServerStreamPort, kServerCommandPort, kPhoneStreamPort, kPhoneCommandPort}) {
      ASSERT_TRUE(e2e::WaitListening(port)) << "relay port " << port << "\n" << relay_.Output();
    }
  }

  void StopRelay() {
    if (!relay_.Running()) return;
    relay_.Signal(SIGTERM);
    EXPECT_EQ(relay_.Wait(20000), 0) << relay_.Output();
  }

  // A phone that reaches the server through the relay and streams pictures that decode.
  void ExpectPhoneServed() {
    const auto run = e2e::RunPhone(PhoneArguments({"--frames", "10"}), (kReconnectWaitSeconds + 60) * 1000);
    ASSERT_EQ(run.exitCode, 0) << run.output << "\nrelay:\n" << relay_.Output();
    for (const char* expectation : {"result=ok", "frames=10", "decode_failures=0", "references=1"}) {
      std::string message;
      EXPECT_TRUE(e2e::SummaryHolds(run.summary, expectation, message)) << message << "\n" << run.output;
    }
    EXPECT_EQ(run.summary.at("site"), kSite);
  }

  e2e::ServerUnderTest server_;
  e2e::ChildProcess relay_;
};

TEST_F(RelayMode, PrimaryDownSecondaryUp) {
  StartRelay();
  ASSERT_TRUE(server_.Start(RelayModeSettings(kRelayDown, kRelayUp)));
  ExpectPhoneServed();
}

TEST_F(RelayMode, ServerReconnectsAfterTheRelayRestarts) {
  StartRelay();
  ASSERT_TRUE(server_.Start(RelayModeSettings(kRelayUp, kRelayUp)));
  e2e::ChildProcess watching;
  ASSERT_TRUE(watching.Start(ORVELO_PHONE_PATH, PhoneArguments({"--seconds", "600", "--verbose"})));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return watching.Output().find("frame number=") != std::string::npos; },
                                     (kReconnectWaitSeconds + 30) * 1000))
      << watching.Output();

  StopRelay();
  // The watching phone loses its stream with the relay.
  EXPECT_EQ(watching.Wait(30000), 1) << watching.Output();

  StartRelay();
  ExpectPhoneServed();
}

}  // namespace

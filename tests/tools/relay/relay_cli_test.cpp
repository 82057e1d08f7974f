#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/loopback_client.h"
#include "tests/support/child_process.h"
#include "tests/tools/relay/running_relay.h"

namespace {

using testsupport::ChildProcess;
using relaytest::SignOnBytes;
using testsupport::LoopbackClient;
using testsupport::LoopbackListener;
using testsupport::Token;
using Args = std::vector<std::string>;

const Args kAnyPorts = {"--server-stream-port", "0", "--server-command-port", "0",
                        "--phone-stream-port",  "0", "--phone-command-port",  "0"};

Args With(Args extra) {
  Args args = kAnyPorts;
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The port after `key` in the "listening" line.
std::uint16_t PortIn(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(" " + key + " 127.0.0.1:");
  if (at == std::string::npos) return 0;
  return static_cast<std::uint16_t>(std::stoul(line.substr(at + key.size() + 12)));
}

TEST(RelayProgram, HelpPrintsTheUsageAndSucceeds) {
  ChildProcess relay;
  ASSERT_TRUE(relay.Start(ORVELO_RELAY_PROGRAM, {"--help"}));
  EXPECT_EQ(relay.Wait(), 0);
  const std::string out = relay.RestOfOutput();
  EXPECT_EQ(out.rfind("Usage: orvelo-relay --server-stream-port N", 0), 0u) << out;
  EXPECT_NE(out.find("Exit status:"), std::string::npos);
  EXPECT_EQ(relay.Errors(), "");
}

TEST(RelayProgram, BadArgumentsExitWithTwoAndSayWhy) {
  const struct Case {
    Args args;
    std::string error;
  } cases[] = {
      {{}, "orvelo-relay: --server-stream-port is required\n"},
      {With({"--config-port", "http"}), "orvelo-relay: --config-port: \"http\" is not a port (0 to 65535)\n"},
      {With({"--bogus"}), "orvelo-relay: unknown option --bogus\n"},
  };
  for (const Case& c : cases) {
    ChildProcess relay;
    ASSERT_TRUE(relay.Start(ORVELO_RELAY_PROGRAM, c.args));
    EXPECT_EQ(relay.Wait(), 2);
    EXPECT_EQ(relay.Errors(), c.error + "Try 'orvelo-relay --help'.\n");
    EXPECT_EQ(relay.RestOfOutput(), "");
  }
}

TEST(RelayProgram, APortInUseExitsWithOneNamingIt) {
  LoopbackListener taken;
  const std::uint16_t port = taken.Listen(0x7F000001);
  ASSERT_NE(port, 0);
  ChildProcess relay;
  ASSERT_TRUE(relay.Start(ORVELO_RELAY_PROGRAM,
                          {"--server-stream-port", "0", "--server-command-port", "0",
                           "--phone-stream-port", std::to_string(port), "--phone-command-port", "0"}));
  EXPECT_EQ(relay.Wait(), 1);
  EXPECT_EQ(relay.Errors(), "orvelo-relay: cannot listen on 127.0.0.1:" + std::to_string(port) +
                                " (phone stream port): Address already in use\n");
}

// Started with ports of 0, the program names the ports it listens on, reports each event on a
// line of its own, and stops cleanly on either stop signal.
TEST(RelayProgram, ReportsItsPortsAndEventsAndStopsOnASignal) {
  for (const int stopSignal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(stopSignal);
    ChildProcess relay;
    ASSERT_TRUE(relay.Start(ORVELO_RELAY_PROGRAM, With({"--config-port", "0"})));
    const std::optional<std::string> listening = relay.ReadLine();
    ASSERT_TRUE(listening);
    EXPECT_EQ(listening->rfind("listening server-stream 127.0.0.1:", 0), 0u) << *listening;
    const std::uint16_t serverStream = PortIn(*listening, "server-stream");
    const std::uint16_t phoneStream = PortIn(*listening, "phone-stream");
    const std::uint16_t phoneCommand = PortIn(*listening, "phone-command");
    ASSERT_NE(serverStream, 0);
    ASSERT_NE(phoneStream, 0);
    ASSERT_NE(phoneCommand, 0);
    ASSERT_NE(PortIn(*listening, "server-command"), 0);
    ASSERT_NE(PortIn(*listening, "config"), 0);

    LoopbackClient server;
    ASSERT_TRUE(server.Connect(serverStream));
    ASSERT_TRUE(server.SendRaw(SignOnBytes("123456789012345", "Garage")));
    ASSERT_EQ(server.ReadExactly(1), "\x01");
    const std::optional<std::string> signOn = relay.ReadLine();
    ASSERT_TRUE(signOn);
    EXPECT_EQ(signOn->rfind("sign-on stream 123456789012345 site \"Garage\"", 0), 0u) << *signOn;

    LoopbackClient phone;
    ASSERT_TRUE(phone.Connect(phoneStream));
    ASSERT_TRUE(phone.SendIdentification("123456789012345"));
    ASSERT_EQ(phone.ReadExactly(relaytest::StreamReady("Garage").size()), relaytest::StreamReady("Garage"));
    const std::optional<std::string> paired = relay.ReadLine();
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->rfind("paired stream 123456789012345 phone 127.0.0.1:", 0), 0u) << *paired;

    LoopbackClient stranger;
    ASSERT_TRUE(stranger.Connect(phoneCommand));
    ASSERT_TRUE(stranger.SendIdentification("999"));
    ASSERT_EQ(stranger.ReadExactly(relaytest::kNotReady.size()), relaytest::kNotReady);
    const std::optional<std::string> refused = relay.ReadLine();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->rfind("refused phone command 999 from 127.0.0.1:", 0), 0u) << *refused;

    relay.Signal(stopSignal);
    EXPECT_EQ(relay.Wait(), 0);
    EXPECT_TRUE(phone.WaitForClose());
    EXPECT_TRUE(server.WaitForClose());
    const std::string rest = relay.RestOfOutput();
    const std::string stopped = stopSignal == SIGTERM ? "stopped on SIGTERM\n" : "stopped on SIGINT\n";
    ASSERT_GE(rest.size(), stopped.size());
    EXPECT_EQ(rest.substr(rest.size() - stopped.size()), stopped);
    EXPECT_EQ(relay.Errors(), "");
  }
}

}  // namespace

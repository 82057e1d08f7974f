#include <gtest/gtest.h>

#include <string>

#include "tests/link/fake_phone_server.h"
#include "tests/support/loopback_client.h"
#include "tests/tools/relay/running_relay.h"

namespace {

using relaytest::kCommandReady;
using relaytest::RunningRelay;
using relaytest::StreamReady;
using testsupport::LoopbackClient;
using testsupport::Token;

// The real phone server in relay mode signs on at the relay; a phone that identifies at the
// relay's phone ports reaches it and speaks the password handshake through the relay.
class RelayWithServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(relay.Start(), "");
    server.settings.UseRouter = 1;
    server.settings.ServerPassword = "secret";
    server.settings.Location = "Garage";
    server.settings.RouterPrimeIP = platform::kLoopbackAddress;
    server.settings.RouterSecondIP = platform::kLoopbackAddress;
    server.settings.ServerPort = relay.ports.serverStream;
    server.settings.ServerCmdPort = relay.ports.serverCommand;
    server.Allow(0, "1234567");  // signs on as 000012345670000
    server.StartServer();
  }

  const std::string kStreamSignOn = "sign-on stream 000012345670000 site \"Garage\"";
  const std::string kCommandSignOn = "sign-on command 000012345670000 site \"Garage\"";

  // Declared first, so the server stops before the relay does.
  RunningRelay relay;
  FakePhoneServer server;
};

TEST_F(RelayWithServer, APhoneAuthenticatesOnBothChannelsThroughTheRelay) {
  const struct Case {
    std::string password;
    std::string reply;
  } cases[] = {{"secret", "PWDOK"}, {"wrong", "NOPWD"}};
  std::size_t cycle = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    ++cycle;
    // Each conversation through the relay is a new connection cycle of the server's link.
    ASSERT_TRUE(relay.WaitForEvents(kStreamSignOn, cycle));
    ASSERT_TRUE(relay.WaitForEvents(kCommandSignOn, cycle));

    LoopbackClient stream;
    LoopbackClient command;
    ASSERT_TRUE(relay.Identify(stream, RelayChannel::Stream, "0000-1234567-0000"));
    ASSERT_EQ(stream.ReadExactly(StreamReady("Garage").size()), StreamReady("Garage"));
    ASSERT_TRUE(relay.Identify(command, RelayChannel::Command, "0000-1234567-0000"));
    ASSERT_EQ(command.ReadExactly(kCommandReady.size()), kCommandReady);

    ASSERT_TRUE(command.SendToken("KPAL"));
    ASSERT_TRUE(command.SendToken(c.password));
    EXPECT_EQ(command.ReadExactly(Token(c.reply).size()), Token(c.reply));
    if (c.reply == "PWDOK") {
      ASSERT_TRUE(stream.SendToken(c.password));
      EXPECT_EQ(stream.ReadExactly(Token(c.reply).size()), Token(c.reply));
      // The phone hangs up; the server's link goes back to the relay on its own.
      stream.Close();
      command.Close();
    } else {
      // A refused password ends both of the server's channels, and the relay passes that on.
      EXPECT_TRUE(command.WaitForClose());
      EXPECT_TRUE(stream.WaitForClose());
    }
  }
  EXPECT_TRUE(relay.WaitForEvents(kStreamSignOn, cycle + 1));
}

}  // namespace

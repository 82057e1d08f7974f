#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/wait_until.h"
#include "tests/tools/relay/running_relay.h"

namespace {

using relaytest::kCommandReady;
using relaytest::kNotReady;
using relaytest::RunningRelay;
using relaytest::SignOnBytes;
using relaytest::StreamReady;
using testsupport::LoopbackClient;
using testsupport::Token;
using testsupport::WaitUntil;

const std::string kPhone = "123456789012345";
constexpr RelayChannel kChannels[] = {RelayChannel::Stream, RelayChannel::Command};

std::string Ready(RelayChannel channel, const std::string& site) {
  return channel == RelayChannel::Stream ? StreamReady(site) : kCommandReady;
}

class Relay : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(relay.Start(), ""); }

  RunningRelay relay;
};

TEST_F(Relay, AnswersEachSignOn) {
  const struct Case {
    RelayChannel channel;
    std::string bytes;
    char answer;
    std::string eventStart;
    std::string eventEnd;
  } cases[] = {
      {RelayChannel::Stream, SignOnBytes(kPhone, "Garage"), 1,
       "sign-on stream 123456789012345 site \"Garage\" version \"QRVSERVER_4.05.08\" from 127.0.0.1:", ""},
      {RelayChannel::Command, SignOnBytes(kPhone), 1, "sign-on command 123456789012345 site \"My Server\"", ""},
      // Kept under the ID the server's link has for a configured 7-character ID.
      {RelayChannel::Stream, SignOnBytes("1234567"), 1, "sign-on stream 000012345670000 site", ""},
      {RelayChannel::Stream, std::string(1, '\x65') + Token(kPhone) + Token("v") + Token("s"), 0,
       "refused sign-on stream from 127.0.0.1:", ": lead byte 0x65"},
      {RelayChannel::Command, SignOnBytes(""), 0, "refused sign-on command from 127.0.0.1:", ": no phone ID"},
      {RelayChannel::Stream, SignOnBytes("- -"), 0, "refused sign-on stream from 127.0.0.1:", ": no phone ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eventStart + c.eventEnd);
    const std::size_t before = relay.Count(c.eventStart);
    LoopbackClient server;
    ASSERT_TRUE(server.Connect(relay.ServerPort(c.channel)));
    ASSERT_TRUE(server.SendRaw(c.bytes));
    EXPECT_EQ(server.ReadExactly(1), std::string(1, c.answer));
    ASSERT_TRUE(relay.WaitForEvents(c.eventStart, before + 1));
    const std::string event = *relay.Last(c.eventStart);
    EXPECT_EQ(event.substr(event.size() - c.eventEnd.size()), c.eventEnd);
    if (c.answer == 0) {
      EXPECT_TRUE(server.WaitForClose());
    }
  }
}

// A phone that identifies with its ID written in groups reaches the server that signed on with
// the plain ID; bytes pass both ways at once, more than the sockets buffer, until one side
// closes, and then the other side is closed too.
TEST_F(Relay, JoinsAPhoneWithItsServerAndPassesBytesBothWays) {
  const std::string phoneBytes(4 << 20, 'p');
  const std::string serverBytes(4 << 20, 's');
  for (const RelayChannel channel : kChannels) {
    for (const bool phoneCloses : {true, false}) {
      SCOPED_TRACE(std::string(ChannelName(channel)) + (phoneCloses ? ", phone closes" : ", server closes"));
      LoopbackClient server;
      LoopbackClient phone;
      const std::string closed = std::string("closed ") + ChannelName(channel) + " \"12345-67890 12345\"";
      const std::size_t closedBefore = relay.Count(closed);
      ASSERT_EQ(relay.SignOn(server, channel, kPhone, "Garage"), "\x01");
      ASSERT_TRUE(relay.Identify(phone, channel, "12345-67890 12345"));
      const std::string ready = Ready(channel, "Garage");
      ASSERT_EQ(phone.ReadExactly(ready.size()), ready);

      // Both sides send at once, and neither reads until its own sending is under way.
      std::thread phoneSends([&] { EXPECT_TRUE(phone.SendRaw(phoneBytes)); });
      std::thread serverSends([&] { EXPECT_TRUE(server.SendRaw(serverBytes)); });
      EXPECT_EQ(server.ReadExactly(phoneBytes.size()), phoneBytes);
      EXPECT_EQ(phone.ReadExactly(serverBytes.size()), serverBytes);
      phoneSends.join();
      serverSends.join();

      LoopbackClient& closer = phoneCloses ? phone : server;
      LoopbackClient& other = phoneCloses ? server : phone;
      closer.Close();
      EXPECT_TRUE(other.WaitForClose());
      ASSERT_TRUE(relay.WaitForEvents(closed, closedBefore + 1));
      EXPECT_EQ(relay.Last(closed), closed + ": phone sent " + std::to_string(phoneBytes.size()) +
                                        " bytes, server sent " + std::to_string(serverBytes.size()) +
                                        " bytes");
    }
  }
  EXPECT_EQ(relay.service.WaitingCount(), 0u);
}

TEST_F(Relay, RefusesAPhoneWhoseServerIsNotSignedOnOnThatChannel) {
  const struct Case {
    const char* what;
    RelayChannel phoneChannel;
    bool serverSignsOn;
    RelayChannel serverChannel;
    std::string serverId;
    std::string phoneId;
  } cases[] = {
      {"nobody signed on", RelayChannel::Stream, false, RelayChannel::Stream, "", kPhone},
      {"other channel", RelayChannel::Command, true, RelayChannel::Stream, kPhone, kPhone},
      {"other ID", RelayChannel::Stream, true, RelayChannel::Stream, kPhone, "123456789012346"},
      {"case differs", RelayChannel::Command, true, RelayChannel::Command, "000012345670000P",
       "000012345670000p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoopbackClient server;
    if (c.serverSignsOn) {
      ASSERT_EQ(relay.SignOn(server, c.serverChannel, c.serverId), "\x01");
    }
    const std::string refused = std::string("refused phone ") + ChannelName(c.phoneChannel) + " " + c.phoneId;
    const std::size_t before = relay.Count(refused);
    LoopbackClient phone;
    ASSERT_TRUE(relay.Identify(phone, c.phoneChannel, c.phoneId));
    EXPECT_EQ(phone.ReadExactly(kNotReady.size()), kNotReady);
    EXPECT_TRUE(phone.WaitForClose());
    EXPECT_TRUE(relay.WaitForEvents(refused, before + 1));
    // A refusal leaves the waiting server alone.
    EXPECT_EQ(relay.service.WaitingCount(), c.serverSignsOn ? 1u : 0u);
    server.Close();
    ASSERT_TRUE(WaitUntil([&] { return relay.service.WaitingCount() == 0; }));
  }
}

TEST_F(Relay, ANewerSignOnReplacesTheWaitingOneOfItsChannel) {
  LoopbackClient command;
  LoopbackClient older;
  LoopbackClient newer;
  ASSERT_EQ(relay.SignOn(command, RelayChannel::Command, kPhone), "\x01");
  ASSERT_EQ(relay.SignOn(older, RelayChannel::Stream, kPhone, "Old"), "\x01");
  ASSERT_EQ(relay.SignOn(newer, RelayChannel::Stream, "12345 67890-12345", "New"), "\x01");
  EXPECT_TRUE(older.WaitForClose());
  EXPECT_TRUE(relay.WaitForEvents("replaced stream 123456789012345 from 127.0.0.1:"));
  EXPECT_TRUE(relay.WaitForEvents("sign-on stream \"12345 67890-12345\" site \"New\""));
  EXPECT_EQ(relay.service.WaitingCount(), 2u);  // the command channel's connection stays

  LoopbackClient phone;
  ASSERT_TRUE(relay.Identify(phone, RelayChannel::Stream, kPhone));
  EXPECT_EQ(phone.ReadExactly(StreamReady("New").size()), StreamReady("New"));
  ASSERT_TRUE(phone.SendToken("secret"));
  EXPECT_EQ(newer.ReadExactly(Token("secret").size()), Token("secret"));
}

TEST_F(Relay, DropsAServerThatClosesWhileItWaits) {
  for (const RelayChannel channel : kChannels) {
    SCOPED_TRACE(ChannelName(channel));
    LoopbackClient server;
    ASSERT_EQ(relay.SignOn(server, channel, kPhone), "\x01");
    server.Close();
    EXPECT_TRUE(relay.WaitForEvents(std::string("dropped ") + ChannelName(channel) + " " + kPhone +
                                    " from 127.0.0.1:"));
    EXPECT_NE(relay.Last("dropped")->find("server closed while waiting"), std::string::npos);
    EXPECT_EQ(relay.service.WaitingCount(), 0u);
    LoopbackClient phone;
    ASSERT_TRUE(relay.Identify(phone, channel, kPhone));
    EXPECT_EQ(phone.ReadExactly(kNotReady.size()), kNotReady);
  }
}

// Bytes a server sends before its phone is there are not taken for a close; they reach the
// phone once it is joined.
TEST_F(Relay, KeepsWhatAWaitingServerSentForItsPhone) {
  LoopbackClient server;
  ASSERT_EQ(relay.SignOn(server, RelayChannel::Command, kPhone), "\x01");
  ASSERT_TRUE(server.SendRaw("early"));
  LoopbackClient phone;
  ASSERT_TRUE(relay.Identify(phone, RelayChannel::Command, kPhone));
  EXPECT_EQ(phone.ReadExactly(kCommandReady.size() + 5), kCommandReady + "early");
}

TEST_F(Relay, JoinsManyPhonesAtOnce) {
  constexpr int kLinks = 8;
  std::vector<std::unique_ptr<LoopbackClient>> servers;
  std::vector<std::unique_ptr<LoopbackClient>> phones;
  const auto id = [](int i) { return "35000000000000" + std::to_string(i); };
  for (int i = 0; i < kLinks; ++i) {
    for (const RelayChannel channel : kChannels) {
      servers.push_back(std::make_unique<LoopbackClient>());
      ASSERT_EQ(relay.SignOn(*servers.back(), channel, id(i), "Site " + std::to_string(i)), "\x01");
    }
  }
  for (int i = 0; i < kLinks; ++i) {
    for (const RelayChannel channel : kChannels) {
      phones.push_back(std::make_unique<LoopbackClient>());
      ASSERT_TRUE(relay.Identify(*phones.back(), channel, id(i)));
    }
  }
  for (std::size_t n = 0; n < phones.size(); ++n) {
    const RelayChannel channel = kChannels[n % 2];
    const std::string ready = Ready(channel, "Site " + std::to_string(n / 2));
    ASSERT_EQ(phones[n]->ReadExactly(ready.size()), ready);
    const std::string mine = id(static_cast<int>(n / 2)) + ChannelName(channel);
    ASSERT_TRUE(phones[n]->SendRaw(mine));
    ASSERT_TRUE(servers[n]->SendRaw(mine));
  }
  for (std::size_t n = 0; n < phones.size(); ++n) {
    const std::string mine = id(static_cast<int>(n / 2)) + ChannelName(kChannels[n % 2]);
    EXPECT_EQ(servers[n]->ReadExactly(mine.size()), mine);
    EXPECT_EQ(phones[n]->ReadExactly(mine.size()), mine);
  }
}

class RelayWithShortTimeOut : public ::testing::Test {
 protected:
  RelayWithShortTimeOut() : relay(Options()) {}
  static RelayOptions Options() {
    RelayOptions options;
    options.handshakeTimeoutMs = 200;
    options.serveConfiguration = true;
    return options;
  }
  void SetUp() override { ASSERT_EQ(relay.Start(), ""); }

  RunningRelay relay;
};

TEST_F(RelayWithShortTimeOut, DropsAPeerThatStopsHalfWayThroughItsFirstBytes) {
  const struct Case {
    std::uint16_t RelayPorts::*port;
    std::string bytes;
    std::string event;
  } cases[] = {
      {&RelayPorts::serverStream, "", "dropped server stream from 127.0.0.1:"},
      {&RelayPorts::serverCommand, SignOnBytes(kPhone).substr(0, 20), "dropped server command from 127.0.0.1:"},
      {&RelayPorts::phoneStream, std::string(1, '\x01') + Token(kPhone), "dropped phone stream from 127.0.0.1:"},
      {&RelayPorts::phoneCommand, "\x01" + std::string(1, '\x0F'), "dropped phone command from 127.0.0.1:"},
      // The configuration server closes such a connection without a word.
      {&RelayPorts::config, "GET /qrv/config/relay/std_45.html HTTP/1.0\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    LoopbackClient peer;
    ASSERT_TRUE(peer.Connect(relay.ports.*c.port));
    ASSERT_TRUE(peer.SendRaw(c.bytes));
    EXPECT_TRUE(peer.WaitForClose());
    if (!c.event.empty()) {
      EXPECT_TRUE(relay.WaitForEvents(c.event));
    }
  }
  EXPECT_EQ(relay.service.WaitingCount(), 0u);
}

TEST(RelayLimits, ClosesConnectionsBeyondTheLimitAndServesAgainBelowIt) {
  RelayOptions options;
  options.maxConnections = 2;
  RunningRelay relay(options);
  ASSERT_EQ(relay.Start(), "");
  LoopbackClient waiting;
  ASSERT_EQ(relay.SignOn(waiting, RelayChannel::Stream, kPhone), "\x01");
  // Its thread has ended: the parked connection counts on its own.
  ASSERT_TRUE(WaitUntil([&] { return relay.service.OpenConnections() == 1; }));
  LoopbackClient identifying;
  ASSERT_TRUE(identifying.Connect(relay.ports.phoneCommand));
  ASSERT_TRUE(identifying.SendRaw("\x01"));
  ASSERT_TRUE(WaitUntil([&] { return relay.service.OpenConnections() == 2; }));
  LoopbackClient third;
  ASSERT_TRUE(third.Connect(relay.ports.phoneStream));
  EXPECT_TRUE(third.WaitForClose());
  EXPECT_TRUE(relay.WaitForEvents("refused connection on the phone stream port from 127.0.0.1:"));
  EXPECT_NE(relay.Last("refused connection")->find(": 2 connections open"), std::string::npos);

  identifying.Close();
  ASSERT_TRUE(WaitUntil([&] { return relay.service.OpenConnections() == 1; }));
  LoopbackClient phone;
  ASSERT_TRUE(relay.Identify(phone, RelayChannel::Stream, kPhone));
  EXPECT_EQ(phone.ReadExactly(StreamReady("My Server").size()), StreamReady("My Server"));
}

TEST(RelayStop, ClosesEveryConnectionAndPort) {
  RunningRelay relay;
  ASSERT_EQ(relay.Start(), "");
  LoopbackClient pairedServer;
  LoopbackClient pairedPhone;
  LoopbackClient waiting;
  LoopbackClient identifying;
  ASSERT_EQ(relay.SignOn(pairedServer, RelayChannel::Command, kPhone), "\x01");
  ASSERT_TRUE(relay.Identify(pairedPhone, RelayChannel::Command, kPhone));
  ASSERT_EQ(pairedPhone.ReadExactly(kCommandReady.size()), kCommandReady);
  ASSERT_EQ(relay.SignOn(waiting, RelayChannel::Stream, kPhone), "\x01");
  ASSERT_TRUE(identifying.Connect(relay.ports.phoneStream));

  relay.service.Stop();
  for (LoopbackClient* peer : {&pairedServer, &pairedPhone, &waiting, &identifying}) {
    EXPECT_TRUE(peer->WaitForClose());
  }
  EXPECT_EQ(relay.service.WaitingCount(), 0u);
  for (const std::uint16_t port : {relay.ports.serverStream, relay.ports.serverCommand,
                                   relay.ports.phoneStream, relay.ports.phoneCommand}) {
    LoopbackClient late;
    EXPECT_FALSE(late.Connect(port));
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <vector>

#include "link/phone_link.h"
#include "link/relay_backoff.h"
#include "platform/threading.h"
#include "tests/link/fake_phone_server.h"
#include "tests/support/loopback_client.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/wait_until.h"

namespace {

using testsupport::LoopbackClient;
using testsupport::LoopbackListener;
using testsupport::Token;
using testsupport::WaitUntil;

constexpr std::uint32_t kPrimary = 0x7F000001;    // 127.0.0.1
constexpr std::uint32_t kSecondary = 0x7F000002;  // 127.0.0.2, also loopback
const std::string kSignOn =
    "\x64" + Token("123456789012345") + Token("QRVSERVER_4.05.08") + Token("My Server");

// A relay's two ports on one loopback address.
struct FakeRelay {
  bool Listen(std::uint32_t address, std::uint16_t stream = 0, std::uint16_t command = 0) {
    streamPort = streamListener.Listen(address, stream);
    cmdPort = cmdListener.Listen(address, command);
    return streamPort != 0 && cmdPort != 0;
  }
  // Accepts the next sign-on on one port and answers it.
  bool SignOn(LoopbackListener& listener, LoopbackClient& connection, char answer) {
    return listener.Accept(connection) && connection.ReadExactly(kSignOn.size()) == kSignOn &&
           connection.SendRaw(std::string(1, answer));
  }
  bool SignOnStream(LoopbackClient& c, char answer = 1) { return SignOn(streamListener, c, answer); }
  bool SignOnCommand(LoopbackClient& c, char answer = 1) { return SignOn(cmdListener, c, answer); }
  // Accepts the command connections of the link's earlier attempts, which the link has closed
  // already, and answers the sign-on of the one still open.
  bool SignOnOpenCommand(LoopbackClient& command) {
    for (;;) {
      if (!cmdListener.Accept(command)) return false;
      if (command.ReadExactly(kSignOn.size()) == kSignOn && !command.WaitForClose(50)) break;
    }
    return command.SendRaw("\x01");
  }

  LoopbackListener streamListener;
  LoopbackListener cmdListener;
  std::uint16_t streamPort = 0;
  std::uint16_t cmdPort = 0;
};

// Takes the link's next streaming connection and hangs up at once; the pause the link then
// waits on the virtual clock before it connects again.
std::optional<std::uint32_t> PauseAfterAHangUp(FakeRelay& relay, testsupport::VirtualClock& clock) {
  LoopbackClient refused;
  if (!relay.streamListener.Accept(refused)) return std::nullopt;
  refused.Close();
  if (!WaitUntil([&] { return clock.WakeTick().has_value(); })) return std::nullopt;
  return *clock.WakeTick() - clock.TickCount();
}

class RelayMode : public ::testing::Test {
 protected:
  void SetUp() override {
    server.settings.UseRouter = 1;
    server.settings.ServerPassword = "secret";
    server.settings.RouterPrimeIP = kPrimary;
    server.settings.RouterSecondIP = kSecondary;
    server.m_linkTimings.connectGateWaitMs = 300;
    server.Allow(0, "123456789012345");
  }

  void Start(const FakeRelay& relay) {
    server.settings.ServerPort = relay.streamPort;
    server.settings.ServerCmdPort = relay.cmdPort;
    server.StartServer();
    ASSERT_EQ(server.m_linkCount, 1);
    link = server.m_links[0];
  }

  // A relay on the primary address with both channels of the link signed on at it.
  void StartSignedOn(FakeRelay& relay, LoopbackClient& stream, LoopbackClient& command) {
    ASSERT_TRUE(relay.Listen(kPrimary));
    Start(relay);
    ASSERT_TRUE(relay.SignOnStream(stream));
    ASSERT_TRUE(relay.SignOnCommand(command));
  }

  // Both relay addresses refuse at once: nothing listens on the port tried.
  void StartWithoutRelay() {
    LoopbackListener unused;
    const std::uint16_t port = unused.Listen(0x7F000003);
    unused.Close();
    FakeRelay none;
    none.streamPort = port;
    none.cmdPort = port;
    Start(none);
  }

  bool Authenticates(LoopbackClient& channel) {
    return channel.SendToken("secret") &&
           channel.ReadExactly(Token("PWDOK").size()) == Token("PWDOK");
  }

  bool SawLamp(int lamp, LampColor color) {
    const auto lamps = server.Lamps();
    return std::find(lamps.begin(), lamps.end(), std::make_pair(lamp, color)) != lamps.end();
  }

  // Declared first, so it outlives the server's threads in tests that hand it to the links.
  testsupport::VirtualClock clock;
  FakePhoneServer server;
  std::shared_ptr<PhoneLink> link;
};

TEST_F(RelayMode, BothChannelsSignOnThenSpeakThePhoneProtocol) {
  FakeRelay relay;
  LoopbackClient stream;
  LoopbackClient command;
  StartSignedOn(relay, stream, command);
  // No readiness reply through the relay: the handshake starts at once.
  EXPECT_TRUE(Authenticates(command));
  EXPECT_TRUE(Authenticates(stream));
  EXPECT_EQ(link->relay.relayAddress, kPrimary);
  EXPECT_TRUE(SawLamp(resources::IDC_ROUTER_LAMP, LampColor::Red));
  EXPECT_TRUE(WaitUntil([&] { return SawLamp(resources::IDC_ROUTER_LAMP, LampColor::Green); }));
  EXPECT_EQ(server.ConnectingEvents(), (std::vector<std::string>{"show 40", "pos 100", "hide 100"}));
}

TEST_F(RelayMode, PrimaryDownSecondaryUp) {
  FakeRelay relay;
  ASSERT_TRUE(relay.Listen(kSecondary));  // nothing listens on the primary's ports
  Start(relay);
  LoopbackClient stream;
  LoopbackClient command;
  ASSERT_TRUE(relay.SignOnStream(stream));
  ASSERT_TRUE(relay.SignOnCommand(command));  // the command channel follows to the secondary
  EXPECT_EQ(link->relay.relayAddress, kSecondary);
  EXPECT_EQ(server.ConnectingEvents(),
            (std::vector<std::string>{"show 40", "pos 80", "pos 100", "hide 100"}));
}

// The window shows the first attempt, sweeps when neither address answers, and is hidden; the
// attempts that follow show nothing and leave the lamp grey, until the relay answers.
TEST_F(RelayMode, AnUnreachableRelayIsShownOnceThenTriedAgainWithTheWindowHiddenAndTheLampGrey) {
  FakeRelay free;
  ASSERT_TRUE(free.Listen(kPrimary));
  const std::uint16_t streamPort = free.streamPort;
  const std::uint16_t cmdPort = free.cmdPort;
  free.streamListener.Close();
  free.cmdListener.Close();
  Start(free);
  const std::vector<std::string> attempt = {"show 40", "pos 80", "pos 0",  "pos 10", "pos 20", "pos 30", "pos 40",
                                            "pos 50",  "pos 60", "pos 70", "pos 80", "pos 90", "hide 100"};
  ASSERT_TRUE(WaitUntil([&] { return server.ConnectingEvents().size() >= attempt.size(); }));
  EXPECT_EQ(server.ConnectingEvents(), attempt);

  // The relay comes up on the same ports: a later attempt reaches it, without the window.
  EXPECT_FALSE(SawLamp(resources::IDC_ROUTER_LAMP, LampColor::Red));
  FakeRelay relay;
  ASSERT_TRUE(relay.Listen(kPrimary, streamPort, cmdPort));
  LoopbackClient stream;
  ASSERT_TRUE(relay.SignOnStream(stream));
  LoopbackClient command;
  ASSERT_TRUE(relay.SignOnOpenCommand(command));
  EXPECT_TRUE(WaitUntil([&] { return SawLamp(resources::IDC_ROUTER_LAMP, LampColor::Green); }));
  EXPECT_EQ(server.ConnectingEvents(), attempt);
  EXPECT_TRUE(Authenticates(command));
  server.StopServer();
  EXPECT_FALSE(link->ThreadRunning(Channel::Stream));
  EXPECT_FALSE(link->ThreadRunning(Channel::Command));
}

TEST_F(RelayMode, AnswerTwoAcceptsTheStreamButRefusesTheCommandChannel) {
  FakeRelay relay;
  ASSERT_TRUE(relay.Listen(kPrimary));
  Start(relay);
  LoopbackClient stream;
  LoopbackClient command;
  ASSERT_TRUE(relay.SignOnStream(stream, 2));
  ASSERT_TRUE(relay.SignOnCommand(command, 2));
  EXPECT_TRUE(WaitUntil([&] { return !link->ThreadRunning(Channel::Command); }));
  EXPECT_TRUE(Authenticates(stream));
  EXPECT_TRUE(link->ThreadRunning(Channel::Stream));
}

TEST_F(RelayMode, AStreamRefusalEndsTheStreamingThread) {
  FakeRelay relay;
  ASSERT_TRUE(relay.Listen(kPrimary));
  Start(relay);
  LoopbackClient stream;
  ASSERT_TRUE(relay.SignOnStream(stream, 0));
  EXPECT_TRUE(WaitUntil([&] { return !link->ThreadRunning(Channel::Stream); }));
  EXPECT_TRUE(link->Stopping(Channel::Stream));
}

TEST_F(RelayMode, ACommandThreadThatFindsTheGateShutForcesANewStreamConnection) {
  FakeRelay relay;
  LoopbackClient stream;
  LoopbackClient command;
  StartSignedOn(relay, stream, command);
  ASSERT_TRUE(Authenticates(command));
  // The command conversation ends; its thread reconnects without closing the stream, finds the
  // gate shut, and after its wait closes both channels.
  ASSERT_TRUE(command.SendToken("BYE"));
  EXPECT_TRUE(stream.WaitForClose());
  LoopbackClient stream2;
  LoopbackClient command2;
  ASSERT_TRUE(relay.SignOnStream(stream2));
  ASSERT_TRUE(relay.SignOnCommand(command2));
  EXPECT_TRUE(Authenticates(command2));
}

TEST(RelayBackoff, DoublesUpToTheCeilingAndStartsOverWhenReset) {
  struct Case {
    std::uint32_t first, ceiling;
    std::vector<std::uint32_t> pauses;
  } cases[] = {
      {500, 8000, {500, 1000, 2000, 4000, 8000, 8000, 8000}},
      {300, 1000, {300, 600, 1000, 1000}},
      {500, 100, {500, 500}},  // a ceiling below the first pause is the first pause
      {0xC0000000u, 0xFFFFFFFFu, {0xC0000000u, 0xFFFFFFFFu, 0xFFFFFFFFu}},  // no overflow
  };
  for (const auto& c : cases) {
    RelayBackoff backoff(c.first, c.ceiling);
    for (int round = 0; round < 2; ++round) {
      for (std::uint32_t pause : c.pauses) EXPECT_EQ(backoff.Next(), pause) << c.first;
      backoff.Reset();
    }
  }
}

TEST(RelayBackoff, OnlyAConnectionThatProvedTheRelayStartsThePausesOver) {
  struct Case {
    const char* name;
    bool connects, signsOn;
    std::uint32_t upMs;
    bool conversation;
    std::uint32_t pause;  // before the next connection
    std::uint32_t then;   // before the one after it, which the relay ends at once
  } cases[] = {
      {"no connection stood", false, false, 0, false, 0, 2000},
      {"closed before its sign-on was answered", true, false, 0, false, 2000, 4000},
      {"signed on and closed at once", true, true, 0, false, 2000, 4000},
      {"signed on for a moment short of 10 s", true, true, 9999, false, 2000, 4000},
      {"signed on for 10 s", true, true, 10000, false, 0, 500},
      {"carried a phone's conversation", true, true, 5, true, 0, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RelayBackoff backoff(500, 8000);
    std::uint32_t tick = 0xFFFFF000u;  // the tick count wraps during the case
    // Nothing stood before the first connection; then two the relay ended at once.
    for (const std::uint32_t pause : {0u, 500u, 1000u}) {
      EXPECT_EQ(backoff.PauseBeforeNext(tick), pause);
      tick += pause;
      if (pause != 1000u) backoff.Connected();
    }
    if (c.connects) backoff.Connected();
    if (c.signsOn) backoff.SignedOn(tick);
    if (c.conversation) backoff.CarriedConversation();
    tick += c.upMs;
    EXPECT_EQ(backoff.PauseBeforeNext(tick), c.pause);
    backoff.Connected();
    EXPECT_EQ(backoff.PauseBeforeNext(tick), c.then);
  }
}

TEST_F(RelayMode, ARelayThatAnswersAndHangsUpIsSignedOnAtMostTenTimesPerChannelIn20Seconds) {
  server.m_linkTimings.clock = &clock;
  // The command side waits at the gate in real time: long enough never to close the channels
  // itself while the test moves the virtual clock.
  server.m_linkTimings.connectGateWaitMs = 600000;
  FakeRelay relay;
  ASSERT_TRUE(relay.Listen(kPrimary));
  Start(relay);
  int streamSignOns = 0;
  int commandSignOns = 0;
  const auto answerCommands = [&] {
    LoopbackClient command;
    while (relay.cmdListener.Accept(command, 0)) {
      if (command.ReadExactly(kSignOn.size(), 1000) == kSignOn && command.SendRaw("\x01")) ++commandSignOns;
      command.Close();
    }
  };
  const std::uint32_t start = clock.TickCount();
  std::vector<std::uint32_t> pauses;
  for (;;) {
    LoopbackClient stream;
    ASSERT_TRUE(relay.SignOnStream(stream));
    ++streamSignOns;
    stream.Close();
    ASSERT_TRUE(WaitUntil([&] {
      answerCommands();
      return clock.WakeTick().has_value();
    }));
    const std::uint32_t pause = *clock.WakeTick() - clock.TickCount();
    pauses.push_back(pause);
    if (clock.TickCount() + pause - start > 20000) break;
    clock.AdvanceMs(pause);
  }
  answerCommands();
  EXPECT_EQ(pauses, (std::vector<std::uint32_t>{500, 1000, 2000, 4000, 8000, 8000}));
  EXPECT_LE(streamSignOns, 10);
  EXPECT_LE(commandSignOns, 10);
}

// What a signed-on connection did decides the pause before the next one.
TEST(RelayModeBackoff, ASignedOnConnectionStartsThePausesOverOnlyOnceItProvedTheRelay) {
  struct Case {
    const char* name;
    std::function<void(LoopbackClient&, testsupport::VirtualClock&)> whileSignedOn;
    bool startsOver;
  } cases[] = {
      {"hangs up at once", [](LoopbackClient&, testsupport::VirtualClock&) {}, false},
      {"answers with garbage",
       [](LoopbackClient& stream, testsupport::VirtualClock&) {
         ASSERT_TRUE(stream.SendRaw(std::string("\x04\xFF\x00\x13\x37\xAA", 6)));
         EXPECT_EQ(stream.ReadExactly(Token("NOPWD").size()), Token("NOPWD"));
       },
       false},
      {"stays a moment short of 10 s", [](LoopbackClient&, testsupport::VirtualClock& clock) { clock.AdvanceMs(9999); },
       false},
      {"stays 10 s", [](LoopbackClient&, testsupport::VirtualClock& clock) { clock.AdvanceMs(10000); }, true},
      {"carries a phone's conversation",
       [](LoopbackClient& stream, testsupport::VirtualClock&) {
         ASSERT_TRUE(stream.SendToken("secret"));
         EXPECT_EQ(stream.ReadExactly(Token("PWDOK").size()), Token("PWDOK"));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::VirtualClock clock;
    FakePhoneServer server;
    FakeRelay relay;
    ASSERT_TRUE(relay.Listen(kPrimary));
    server.settings.UseRouter = 1;
    server.settings.ServerPassword = "secret";
    server.settings.RouterPrimeIP = kPrimary;
    server.settings.RouterSecondIP = kPrimary;
    server.settings.ServerPort = relay.streamPort;
    server.settings.ServerCmdPort = relay.cmdPort;
    server.m_linkTimings.clock = &clock;
    server.m_linkTimings.connectGateWaitMs = 600000;
    server.Allow(0, "123456789012345");
    server.StartServer();
    for (const std::uint32_t pause : {500u, 1000u}) {
      ASSERT_EQ(PauseAfterAHangUp(relay, clock), pause);
      clock.AdvanceMs(pause);
    }
    const auto signedOn = [&] {
      const auto lamps = server.Lamps();
      return std::count(lamps.begin(), lamps.end(), std::make_pair(resources::IDC_ROUTER_LAMP, LampColor::Green));
    };
    LoopbackClient stream;
    ASSERT_TRUE(relay.SignOnStream(stream));
    LoopbackClient command;
    ASSERT_TRUE(relay.SignOnOpenCommand(command));
    ASSERT_TRUE(WaitUntil([&] { return signedOn() == 1; }));  // the server took both answers
    c.whileSignedOn(stream, clock);
    stream.Close();
    if (c.startsOver) {
      // The next connection comes at once, and a hang-up then pauses the first pause.
      EXPECT_EQ(PauseAfterAHangUp(relay, clock), 500u);
    } else {
      ASSERT_TRUE(WaitUntil([&] { return clock.WakeTick().has_value(); }));
      EXPECT_EQ(*clock.WakeTick() - clock.TickCount(), 2000u);
    }
  }
}

TEST_F(RelayMode, ARelayThatClosesAtOnceIsRetriedAtADoublingPauseUntilItAnswers) {
  server.m_linkTimings.clock = &clock;
  FakeRelay relay;
  ASSERT_TRUE(relay.Listen(kPrimary));
  Start(relay);
  for (std::uint32_t pause : {500u, 1000u, 2000u, 4000u, 8000u, 8000u}) {
    EXPECT_EQ(PauseAfterAHangUp(relay, clock), pause);
    LoopbackClient early;
    EXPECT_FALSE(relay.streamListener.Accept(early, 0)) << "a connection before the pause of " << pause;
    clock.AdvanceMs(pause);
  }
  EXPECT_LE(server.ConnectingEvents().size(), 3u * 7);  // no flood of window updates

  // The relay behaves again: the next connection signs on, and the command channel follows.
  LoopbackClient stream;
  ASSERT_TRUE(relay.SignOnStream(stream));
  LoopbackClient command;
  ASSERT_TRUE(relay.SignOnOpenCommand(command));
  EXPECT_TRUE(WaitUntil([&] { return SawLamp(resources::IDC_ROUTER_LAMP, LampColor::Green); }));
  EXPECT_TRUE(Authenticates(command));
  // A phone's conversation went through this connection: a refusal after it pauses the first
  // pause again.
  stream.Close();
  EXPECT_EQ(PauseAfterAHangUp(relay, clock), 500u);
}

TEST_F(RelayMode, RelaySocketsProbeIdleConnectionsAndBoundTheirSends) {
  server.m_linkTimings.sendTimeoutMs = 15000;
  FakeRelay relay;
  LoopbackClient stream;
  LoopbackClient command;
  StartSignedOn(relay, stream, command);
  ASSERT_TRUE(Authenticates(command));  // the command thread is past its sign-on
  struct Option {
    int level, name, expected;
  } options[] = {
      {SOL_SOCKET, SO_KEEPALIVE, 1},      {IPPROTO_TCP, TCP_KEEPIDLE, 60},
      {IPPROTO_TCP, TCP_KEEPINTVL, 10},   {IPPROTO_TCP, TCP_KEEPCNT, 6},
      {IPPROTO_TCP, TCP_USER_TIMEOUT, 15000},
  };
  for (platform::SocketSlot* slot : {&link->channels.m_sockStream, &link->channels.m_sockCmd}) {
    const int fd = slot->Handle();
    ASSERT_NE(fd, platform::kNoSocket);
    for (const auto& o : options) {
      int value = -1;
      socklen_t length = sizeof value;
      ASSERT_EQ(::getsockopt(fd, o.level, o.name, &value, &length), 0);
      EXPECT_EQ(value, o.expected) << "option " << o.name << (slot == &link->channels.m_sockCmd ? " command" : " stream");
    }
    timeval sendTimeout{};
    socklen_t length = sizeof sendTimeout;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, &length), 0);
    EXPECT_EQ(sendTimeout.tv_sec, 15);
  }
}

TEST_F(RelayMode, StopReleasesACommandThreadWaitingAtTheGate) {
  // No relay to reach: the streaming side never opens the gate, and the command side would wait
  // at it for a minute.
  server.m_linkTimings.connectGateWaitMs = 60000;
  StartWithoutRelay();
  ASSERT_TRUE(WaitUntil([&] { return server.ConnectingEvents().size() >= 3; }));  // a sweep runs
  std::atomic<bool> stopped{false};
  platform::Thread stopper([&] {
    server.StopServer();
    stopped = true;
  });
  EXPECT_TRUE(WaitUntil([&] { return stopped.load(); }));
  stopper.Join();
  EXPECT_FALSE(link->ThreadRunning(Channel::Command));
  EXPECT_FALSE(link->ThreadRunning(Channel::Stream));
}

TEST_F(RelayMode, TheGateOpensBeforeTheStreamingSignOnIsAnswered) {
  FakeRelay relay;
  ASSERT_TRUE(relay.Listen(kPrimary));
  Start(relay);
  LoopbackClient stream;
  ASSERT_TRUE(relay.streamListener.Accept(stream));
  ASSERT_EQ(stream.ReadExactly(kSignOn.size()), kSignOn);
  // The streaming sign-on is not answered, yet the command channel follows at once.
  LoopbackClient command;
  ASSERT_TRUE(relay.SignOnCommand(command));
  ASSERT_TRUE(stream.SendRaw(std::string(1, '\x01')));
  EXPECT_TRUE(Authenticates(command));
  EXPECT_TRUE(Authenticates(stream));
}

}  // namespace

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "link/link_messages.h"
#include "link/phone_link.h"
#include "tests/link/fake_phone_server.h"
#include "tests/support/loopback_client.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/wait_until.h"

namespace {

using testsupport::LoopbackClient;
using testsupport::Token;
using testsupport::WaitUntil;

const std::string kPhone = "123456789012345";
const std::string kStreamReady = Token("RSSRDY") + "\x01" + Token("My Server");

// A phone connected on both channels of a direct-mode server whose password is "secret".
class CommandChannel : public ::testing::Test {
 protected:
  explicit CommandChannel(std::uint32_t keepAliveMs = 100) : keepAliveMs_(keepAliveMs) {}

  void SetUp() override {
    server.settings.ServerPassword = "secret";
    server.m_linkTimings.keepAliveMs = keepAliveMs_;
    server.Allow(0, kPhone);
    server.StartServer();
    ASSERT_TRUE(stream.Connect(server.StreamPort()));
    ASSERT_TRUE(stream.SendIdentification(kPhone));
    ASSERT_EQ(stream.ReadExactly(kStreamReady.size()), kStreamReady);
    ASSERT_TRUE(command.Connect(server.CommandPort()));
    ASSERT_TRUE(command.SendIdentification(kPhone));
    ASSERT_EQ(command.ReadExactly(Token("CMDRDY").size()), Token("CMDRDY"));
    link = server.m_links[0];
  }

  void Authenticate() {
    ASSERT_TRUE(command.SendToken("secret"));
    ASSERT_EQ(command.ReadExactly(Token("PWDOK").size()), Token("PWDOK"));
  }

  bool Expect(LoopbackClient& client, const std::string& text) {
    return client.ReadExactly(Token(text).size()) == Token(text);
  }

  const std::uint32_t keepAliveMs_;
  FakePhoneServer server;
  LoopbackClient stream;
  LoopbackClient command;
  std::shared_ptr<PhoneLink> link;
};

// Keep-alives far apart, for tests that must see nothing but the standby answers.
class QuietCommandChannel : public CommandChannel {
 protected:
  QuietCommandChannel() : CommandChannel(60000) {}
};

TEST_F(CommandChannel, KeepAlivesBeforeThePasswordAreIgnored) {
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(command.SendToken("KPAL"));
  Authenticate();
  ASSERT_TRUE(stream.SendToken("KPAL"));
  ASSERT_TRUE(stream.SendToken("secret"));
  EXPECT_TRUE(Expect(stream, "PWDOK"));
}

TEST_F(CommandChannel, AWrongPasswordOnTheStreamingChannelDropsBothChannels) {
  ASSERT_TRUE(stream.SendToken("guess"));
  EXPECT_TRUE(Expect(stream, "NOPWD"));
  EXPECT_TRUE(stream.WaitForClose());
  EXPECT_TRUE(command.WaitForClose());
}

// A stored password that could not be read lets no phone in, not even with the empty text it
// reads as.
TEST_F(CommandChannel, AnUnreadablePasswordRefusesTheEmptyAttempt) {
  server.settings.ServerPassword = "";
  server.settings.ServerPasswordUnreadable = true;
  ASSERT_TRUE(command.SendToken(""));
  EXPECT_TRUE(Expect(command, "NOPWD"));
  EXPECT_TRUE(command.WaitForClose());
}

TEST_F(CommandChannel, ThePasswordIsReadAtEveryAttempt) {
  server.settings.ServerPassword = "changed";
  ASSERT_TRUE(command.SendToken("changed"));
  EXPECT_TRUE(Expect(command, "PWDOK"));
}

// A phone that guessed wrong five times sees the same answers as ever, only later.
TEST(PasswordGuessing, AfterFiveWrongPasswordsTheAnswersComeAfterAPause) {
  testsupport::VirtualClock clock;
  FakePhoneServer server;
  server.settings.ServerPassword = "secret";
  server.m_linkTimings.clock = &clock;
  server.Allow(0, kPhone);
  server.StartServer();
  const auto attempt = [&](const std::string& password) {
    auto command = std::make_unique<LoopbackClient>();
    EXPECT_TRUE(command->Connect(server.CommandPort()));
    EXPECT_TRUE(command->SendIdentification(kPhone));
    EXPECT_EQ(command->ReadExactly(Token("CMDRDY").size()), Token("CMDRDY"));
    EXPECT_TRUE(command->SendToken(password));
    return command;
  };
  for (int i = 0; i < 5; ++i) {
    const auto guess = attempt("guess");
    EXPECT_EQ(guess->ReadExactly(Token("NOPWD").size()), Token("NOPWD")) << i;
    EXPECT_TRUE(guess->WaitForClose());
  }
  const auto right = attempt("secret");
  ASSERT_TRUE(WaitUntil([&] { return clock.WakeTick().has_value(); }));
  EXPECT_EQ(*clock.WakeTick() - clock.TickCount(), 1000u);
  clock.AdvanceMs(1000);
  EXPECT_EQ(right->ReadExactly(Token("PWDOK").size()), Token("PWDOK"));
  // The right password cleared the count: a wrong one on the other channel is answered at once.
  LoopbackClient stream;
  ASSERT_TRUE(stream.Connect(server.StreamPort()));
  ASSERT_TRUE(stream.SendIdentification(kPhone));
  ASSERT_EQ(stream.ReadExactly(kStreamReady.size()), kStreamReady);
  ASSERT_TRUE(stream.SendToken("guess"));
  EXPECT_EQ(stream.ReadExactly(Token("NOPWD").size()), Token("NOPWD"));
  EXPECT_FALSE(clock.WakeTick().has_value());
}

TEST_F(CommandChannel, KeepAliveAfterAuthenticationEndsTheConversation) {
  Authenticate();
  ASSERT_TRUE(command.SendToken("KPAL"));
  EXPECT_TRUE(command.WaitForClose());
  EXPECT_TRUE(stream.WaitForClose());  // direct mode closes both channels
}

TEST_F(CommandChannel, FrameAcknowledgementsSetCounterAndRate) {
  Authenticate();
  // Frame 0x1234 at 5 frames per second.
  ASSERT_TRUE(command.SendRaw(std::string("\x07\x46\x34\x12\x05\x00\x00\x00\x0A", 9)));
  EXPECT_TRUE(WaitUntil([&] { return link->pace.ackCounter == 0x1234 && link->pace.phoneFrameRate == 5; }));
  // An 'F' token is an acknowledgement whatever follows; missing fields read as zero.
  ASSERT_TRUE(command.SendToken("F"));
  EXPECT_TRUE(WaitUntil([&] { return link->pace.ackCounter == 0 && link->pace.phoneFrameRate == 0; }));
  ASSERT_TRUE(command.SendToken("FRAME!!"));
  EXPECT_TRUE(WaitUntil([&] { return link->pace.ackCounter == 0x4152; }));
}

TEST_F(CommandChannel, RecordingAndCameraCommands) {
  Authenticate();
  ASSERT_TRUE(command.SendRaw(std::string("\x02R\x03\x0A", 4)));
  ASSERT_TRUE(command.SendRaw(std::string("\x03NR\x01\x0A", 5)));
  ASSERT_TRUE(command.SendRaw(std::string("\x02R\xFA\x0A", 4)));  // index as an unsigned byte
  for (const char* text : {"NEXTCAM", "PREVCAM", "STARTRE", "STOPREC", "NEXTCAM"}) {
    ASSERT_TRUE(command.SendToken(text));
  }
  EXPECT_TRUE(WaitUntil([&] { return server.RequestCount(WM_NEXT_CAMERA) == 2; }));
  EXPECT_EQ(server.RequestCount(WM_PREV_CAMERA), 1u);
  EXPECT_EQ(server.RequestCount(WM_START_RECORDING), 1u);
  EXPECT_EQ(server.RequestCount(WM_STOP_RECORDING), 1u);
  EXPECT_EQ(server.Recordings(), (std::vector<std::string>{"start 3", "stop 1", "start 250"}));
  // Texts compare whole and case-sensitively: anything else ends the conversation.
  ASSERT_TRUE(command.SendToken("nextcam"));
  EXPECT_TRUE(command.WaitForClose());
}

TEST_F(CommandChannel, StandbySendsKeepAlivesUntilMotion) {
  Authenticate();
  ASSERT_TRUE(command.SendToken("STANDBY"));
  EXPECT_TRUE(Expect(command, "SERSBY"));
  EXPECT_TRUE(Expect(command, "KEEPAL"));
  EXPECT_TRUE(Expect(command, "KEEPAL"));
  EXPECT_TRUE(link->standby.standbyActive);
  EXPECT_FALSE(link->pace.streaming);
  server.motionCamera = 2;
  // Keep-alives may still be on their way; "MOTION" ends them.
  std::string text;
  for (int i = 0; i < 100 && text != Token("MOTION"); ++i) {
    const auto next = command.ReadExactly(Token("MOTION").size());
    ASSERT_TRUE(next.has_value());
    text = *next;
    if (text != Token("MOTION")) {
      ASSERT_EQ(text, Token("KEEPAL"));
    }
  }
  EXPECT_EQ(text, Token("MOTION"));
  EXPECT_EQ(link->stream.selectedCamera, 2);
  EXPECT_TRUE(WaitUntil([&] { return !link->StandbyRunning(); }));
  std::vector<LampColor> motionLamp;
  for (const auto& [lamp, color] : server.Lamps()) {
    if (lamp == resources::IDC_MOTION_LAMP) motionLamp.push_back(color);
  }
  EXPECT_EQ(motionLamp, (std::vector<LampColor>{LampColor::Green, LampColor::Grey}));
}

TEST_F(QuietCommandChannel, StandbyRightAfterMotionStartsANewWatch) {
  Authenticate();
  server.motionCamera = 1;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(command.SendToken("STANDBY"));
    EXPECT_TRUE(Expect(command, "SERSBY")) << round;
    EXPECT_TRUE(Expect(command, "MOTION")) << round;
  }
  // The command loop goes on after standby.
  ASSERT_TRUE(command.SendToken("NEXTCAM"));
  EXPECT_TRUE(WaitUntil([&] { return server.RequestCount(WM_NEXT_CAMERA) == 1; }));
}

TEST_F(QuietCommandChannel, AStreamDuringTheFirstMotionCheckEndsTheStandby) {
  Authenticate();
  server.holdMotionChecks = true;
  server.motionCamera = 1;  // motion against the old references: not motion for the phone
  ASSERT_TRUE(command.SendToken("STANDBY"));
  ASSERT_TRUE(Expect(command, "SERSBY"));
  ASSERT_TRUE(stream.SendToken("secret"));
  ASSERT_TRUE(Expect(stream, "PWDOK"));
  // The phone asks to stream while the standby's first check is still under way.
  ASSERT_TRUE(stream.SendRaw(std::string("\x16\x12\x14\x50\x04\x00", 6)));
  ASSERT_TRUE(stream.SendToken("STREAM"));
  ASSERT_TRUE(WaitUntil([&] { return link->standby.alert.load(); }));
  ASSERT_TRUE(server.AnswerNextMotionCheck());
  EXPECT_TRUE(Expect(command, "MOTION"));
  EXPECT_EQ(link->stream.selectedCamera, 0);  // the first check's "motion" chose nothing
}

TEST_F(CommandChannel, StopEndsAStandbyWatch) {
  Authenticate();
  ASSERT_TRUE(command.SendToken("STANDBY"));
  ASSERT_TRUE(Expect(command, "SERSBY"));
  ASSERT_TRUE(WaitUntil([&] { return link->StandbyRunning(); }));
  server.StopServer();
  EXPECT_FALSE(link->ThreadRunning(Channel::Command));
  EXPECT_TRUE(WaitUntil([&] { return !link->StandbyRunning(); }));
  EXPECT_TRUE(command.WaitForClose());
}

TEST_F(QuietCommandChannel, TheConnectionsEndEndsAStandby) {
  Authenticate();
  ASSERT_TRUE(command.SendToken("STANDBY"));
  ASSERT_TRUE(Expect(command, "SERSBY"));
  ASSERT_TRUE(WaitUntil([&] { return link->StandbyRunning(); }));
  // No motion and no "STREAM": the phone goes away.
  stream.Close();
  EXPECT_TRUE(WaitUntil([&] { return !link->StandbyRunning(); }));
  EXPECT_FALSE(link->standby.standbyActive);
  // "MOTION" cannot reach a phone whose connection is over: the command channel ends too.
  EXPECT_TRUE(command.WaitForClose());
  EXPECT_TRUE(WaitUntil([&] { return !link->ThreadRunning(Channel::Command); }));
}

}  // namespace

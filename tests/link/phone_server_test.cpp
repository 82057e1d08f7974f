#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "link/link_messages.h"
#include "link/pending_identifications.h"
#include "link/phone_link.h"
#include "tests/link/fake_phone_server.h"
#include "tests/support/loopback_client.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/wait_until.h"

namespace {

using testsupport::LoopbackClient;
using testsupport::Token;
using testsupport::WaitUntil;

const std::string kNotReady = Token("NOTRDY");
const std::string kCommandReady = Token("CMDRDY");
const std::string kStreamReady = Token("RSSRDY") + "\x01" + Token("My Server");

TEST(CreateLinks, CompactsTheEnabledSlots) {
  struct Case {
    std::vector<int> enabled;
    std::vector<std::string> expectedIds;
  } cases[] = {
      {{}, {}},
      {{2, 6}, {"id2", "id6"}},
      {{0, 1, 2, 3, 4, 5, 6, 7}, {"id0", "id1", "id2", "id3", "id4", "id5", "id6", "id7"}},
      {{7}, {"id7"}},
  };
  for (const auto& c : cases) {
    FakePhoneServer server;
    for (int slot = 0; slot < kMaxLinks; ++slot) server.settings.PhoneIMEI[slot] = "id" + std::to_string(slot);
    for (int slot : c.enabled) server.settings.AccessIMEI[slot] = 1;
    server.CreateLinks();
    ASSERT_EQ(server.m_linkCount, static_cast<int>(c.expectedIds.size()));
    for (int i = 0; i < kMaxLinks; ++i) {
      if (i < server.m_linkCount) {
        ASSERT_TRUE(server.m_links[i]);
        EXPECT_EQ(server.m_links[i]->phoneId, c.expectedIds[i]);
        EXPECT_EQ(server.m_links[i]->index, i);
        EXPECT_EQ(server.m_links[i]->owner, &server);
      } else {
        EXPECT_FALSE(server.m_links[i]);
      }
    }
  }
}

TEST(CreateLinks, NormalisesTheConfiguredIds) {
  FakePhoneServer server;
  server.Allow(0, "1234567");
  server.Allow(4, "1234567P");
  server.CreateLinks();
  ASSERT_EQ(server.m_linkCount, 2);
  EXPECT_EQ(server.m_links[0]->phoneId, "000012345670000");
  EXPECT_EQ(server.m_links[1]->phoneId, "000012345670000P");
}

class DirectMode : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Allow(0, "123456789012345");
    server.Allow(1, "1234567P");  // a PC slot
    server.settings.PhoneIMEI[2] = "555555555555555";  // configured, access off
    server.StartServer();
    streamPort = server.StreamPort();
    cmdPort = server.CommandPort();
    ASSERT_NE(streamPort, 0);
    ASSERT_NE(cmdPort, 0);
  }

  // Connects, identifies and returns the first `replyBytes` bytes the server answers.
  std::optional<std::string> Identify(LoopbackClient& client, std::uint16_t port,
                                      const std::string& id, std::size_t replyBytes) {
    if (!client.Connect(port) || !client.SendIdentification(id)) return std::nullopt;
    return client.ReadExactly(replyBytes);
  }

  FakePhoneServer server;
  std::uint16_t streamPort = 0;
  std::uint16_t cmdPort = 0;
};

TEST_F(DirectMode, RefusesIdsWithoutALink) {
  for (const char* id : {"999999999999999", "555555555555555", ""}) {
    for (const std::uint16_t port : {streamPort, cmdPort}) {
      LoopbackClient client;
      EXPECT_EQ(Identify(client, port, id, kNotReady.size()), kNotReady) << id;
      EXPECT_TRUE(client.WaitForClose()) << id;
    }
  }
}

TEST_F(DirectMode, GreetsAKnownIdOnEachChannel) {
  LoopbackClient stream;
  LoopbackClient command;
  EXPECT_EQ(Identify(stream, streamPort, "12345-67890 12345", kStreamReady.size()), kStreamReady);
  EXPECT_EQ(Identify(command, cmdPort, "123 456 789 012 345", kCommandReady.size()), kCommandReady);
}

TEST_F(DirectMode, TrailingPIsCaseSensitive) {
  LoopbackClient lower;
  EXPECT_EQ(Identify(lower, streamPort, "000012345670000p", kNotReady.size()), kNotReady);
  LoopbackClient upper;
  EXPECT_EQ(Identify(upper, streamPort, "0000-1234567-0000P", kStreamReady.size()), kStreamReady);
}

TEST_F(DirectMode, AClientThatClosesMidTokenCostsOnlyItsConnection) {
  LoopbackClient broken;
  ASSERT_TRUE(broken.Connect(streamPort));
  ASSERT_TRUE(broken.SendRaw("\x01\x0F" "12345"));
  broken.Close();
  LoopbackClient next;
  EXPECT_EQ(Identify(next, streamPort, "123456789012345", kStreamReady.size()), kStreamReady);
}

TEST_F(DirectMode, ASilentClientIsDroppedAfterTheIdentificationTimeOut) {
  server.StopServer();
  server.m_identificationTimeoutMs = 300;
  server.StartServer();
  streamPort = server.StreamPort();

  LoopbackClient silent;
  ASSERT_TRUE(silent.Connect(streamPort));
  ASSERT_TRUE(silent.SendRaw("\x01\x0F" "123"));  // stops mid-token
  LoopbackClient next;
  ASSERT_TRUE(next.Connect(streamPort));  // waits in the backlog behind the silent one
  ASSERT_TRUE(next.SendIdentification("123456789012345"));
  EXPECT_TRUE(silent.WaitForClose());
  EXPECT_EQ(next.ReadExactly(kStreamReady.size()), kStreamReady);
}

TEST_F(DirectMode, FiftySilentClientsOnEachPortDoNotKeepAPhoneWaiting) {
  std::array<LoopbackClient, 100> silent;
  for (std::size_t i = 0; i < silent.size(); ++i) {
    ASSERT_TRUE(silent[i].Connect(i % 2 == 0 ? streamPort : cmdPort));
    if (i % 4 == 1) {
      ASSERT_TRUE(silent[i].SendRaw("\x01\x0F" "1234"));  // stops mid-token
    }
  }
  // Each of them would hold a listener for the whole time-out if it read one client at a time.
  LoopbackClient stream;
  LoopbackClient command;
  EXPECT_EQ(Identify(stream, streamPort, "123456789012345", kStreamReady.size()), kStreamReady);
  EXPECT_EQ(Identify(command, cmdPort, "123456789012345", kCommandReady.size()), kCommandReady);
}

TEST_F(DirectMode, AFullListenerDropsItsOldestPendingClient) {
  // Long enough that only a full listener drops anyone here.
  server.StopServer();
  server.m_identificationTimeoutMs = 60000;
  server.StartServer();
  cmdPort = server.CommandPort();
  std::vector<std::unique_ptr<LoopbackClient>> pending;
  for (std::size_t i = 0; i <= PendingIdentifications::kCapacity; ++i) {
    pending.push_back(std::make_unique<LoopbackClient>());
    // One after the other, so the listener takes them in this order.
    ASSERT_TRUE(pending.back()->Connect(cmdPort));
  }
  EXPECT_TRUE(pending.front()->WaitForClose());
  // The others are still read: the second completes its identification and is served.
  ASSERT_TRUE(pending[1]->SendIdentification("123456789012345"));
  EXPECT_EQ(pending[1]->ReadExactly(kCommandReady.size()), kCommandReady);
}

TEST_F(DirectMode, IdentificationsArrivingByteByByteSideBySideAreEachServed) {
  LoopbackClient known;
  LoopbackClient stranger;
  ASSERT_TRUE(known.Connect(cmdPort));
  ASSERT_TRUE(stranger.Connect(cmdPort));
  const std::string a = "\x01" + Token("123-456-789-012-345") + Token("Orvelo Phone") + Token("") + Token("x");
  const std::string b = "\x02" + Token("999999999999999") + Token("") + Token("4.05") + Token("");
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    if (i < a.size()) {
      ASSERT_TRUE(known.SendRaw(a.substr(i, 1)));
    }
    if (i < b.size()) {
      ASSERT_TRUE(stranger.SendRaw(b.substr(i, 1)));
    }
  }
  EXPECT_EQ(known.ReadExactly(kCommandReady.size()), kCommandReady);
  EXPECT_EQ(stranger.ReadExactly(kNotReady.size()), kNotReady);
}

TEST_F(DirectMode, BytesRightAfterTheIdentificationReachTheLinkThread) {
  LoopbackClient command;
  ASSERT_TRUE(command.Connect(cmdPort));
  ASSERT_TRUE(command.SendRaw("\x01" + Token("123456789012345") + Token("a") + Token("b") + Token("c") +
                              Token("")));  // the password follows in the same packet
  EXPECT_EQ(command.ReadExactly(kCommandReady.size() + Token("PWDOK").size()),
            kCommandReady + Token("PWDOK"));
}

TEST_F(DirectMode, TheEndOfAConversationClosesBothChannels) {
  LoopbackClient stream;
  LoopbackClient command;
  ASSERT_EQ(Identify(stream, streamPort, "123456789012345", kStreamReady.size()), kStreamReady);
  ASSERT_EQ(Identify(command, cmdPort, "123456789012345", kCommandReady.size()), kCommandReady);
  ASSERT_TRUE(command.SendToken(""));  // the empty setting accepts the empty password
  ASSERT_EQ(command.ReadExactly(Token("PWDOK").size()), Token("PWDOK"));
  ASSERT_TRUE(command.SendToken("BYE"));  // no such command
  EXPECT_TRUE(command.WaitForClose());
  EXPECT_TRUE(command.WaitForClose());
  const auto& link = server.m_links[0];
  EXPECT_TRUE(WaitUntil([&] {
    return !link->ThreadRunning(Channel::Stream) && !link->ThreadRunning(Channel::Command);
  }));
  // The port serves the phone again.
  LoopbackClient again;
  EXPECT_EQ(Identify(again, streamPort, "123456789012345", kStreamReady.size()), kStreamReady);
}

TEST_F(DirectMode, ANewConnectionOfAServedChannelEndsTheOldOneOnceItGivesThePassword) {
  LoopbackClient first;
  ASSERT_EQ(Identify(first, streamPort, "123456789012345", kStreamReady.size()), kStreamReady);
  LoopbackClient second;
  EXPECT_EQ(Identify(second, streamPort, "123456789012345", kStreamReady.size()), kStreamReady);
  ASSERT_TRUE(second.SendToken(""));  // the empty setting accepts the empty password
  EXPECT_EQ(second.ReadExactly(Token("PWDOK").size()), Token("PWDOK"));
  EXPECT_TRUE(first.WaitForClose());
  EXPECT_TRUE(server.m_links[0]->ThreadRunning(Channel::Stream));
}

// Anyone may know a phone's ID. A connection naming it while the phone is served is greeted, but
// the phone's conversation ends for it only once it has given the right password.
TEST_F(DirectMode, AConnectionForAServedChannelEndsItsConversationOnlyWithThePassword) {
  server.StopServer();
  server.m_identificationTimeoutMs = 500;
  server.StartServer();
  cmdPort = server.CommandPort();
  const std::string id = "123456789012345";
  struct Case {
    const char* name;
    std::string sends;     // after the greeting
    std::string answer;    // what the newcomer reads before it is closed, if it is
    bool takesOver;
  } cases[] = {
      {"a wrong password", Token("guess"), Token("NOPWD"), false},
      {"silence until its time-out", "", "", false},
      {"keep-alives until its time-out", Token("KPAL") + Token("KPAL"), "", false},
      {"half a password", "\x05" "ab", "", false},
      {"the right password", Token(""), Token("PWDOK"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackClient phone;
    ASSERT_EQ(Identify(phone, cmdPort, id, kCommandReady.size()), kCommandReady);
    ASSERT_TRUE(phone.SendToken(""));
    ASSERT_EQ(phone.ReadExactly(Token("PWDOK").size()), Token("PWDOK"));
    LoopbackClient newcomer;
    ASSERT_EQ(Identify(newcomer, cmdPort, id, kCommandReady.size()), kCommandReady);
    ASSERT_TRUE(newcomer.SendRaw(c.sends));
    if (!c.answer.empty()) {
      EXPECT_EQ(newcomer.ReadExactly(c.answer.size()), c.answer);
    }
    // Whoever holds the channel now still has its commands carried out.
    LoopbackClient& holder = c.takesOver ? newcomer : phone;
    if (c.takesOver) {
      EXPECT_TRUE(phone.WaitForClose());
    } else {
      EXPECT_TRUE(newcomer.WaitForClose());
    }
    const std::size_t before = server.RequestCount(WM_NEXT_CAMERA);
    ASSERT_TRUE(holder.SendToken("NEXTCAM"));
    EXPECT_TRUE(WaitUntil([&] { return server.RequestCount(WM_NEXT_CAMERA) == before + 1; }));
    holder.Close();
    ASSERT_TRUE(WaitUntil([&] { return !server.m_links[0]->ThreadRunning(Channel::Command); }));
  }
}

// A stranger holding the phone's command channel first, with no password: the phone's streaming
// connection pairs with it, and the phone's command connection replaces the stranger's alone.
TEST_F(DirectMode, APhoneArrivingBesideAStrangerWithItsIdKeepsBothChannels) {
  const std::string id = "123456789012345";
  LoopbackClient stranger;
  ASSERT_EQ(Identify(stranger, cmdPort, id, kCommandReady.size()), kCommandReady);
  LoopbackClient stream;
  LoopbackClient command;
  ASSERT_EQ(Identify(stream, streamPort, id, kStreamReady.size()), kStreamReady);
  ASSERT_EQ(Identify(command, cmdPort, id, kCommandReady.size()), kCommandReady);
  ASSERT_TRUE(command.SendToken(""));
  EXPECT_EQ(command.ReadExactly(Token("PWDOK").size()), Token("PWDOK"));
  EXPECT_TRUE(stranger.WaitForClose());
  ASSERT_TRUE(stream.SendToken(""));
  EXPECT_EQ(stream.ReadExactly(Token("PWDOK").size()), Token("PWDOK"));
  ASSERT_TRUE(command.SendToken("NEXTCAM"));
  EXPECT_TRUE(WaitUntil([&] { return server.RequestCount(WM_NEXT_CAMERA) == 1; }));
}

TEST_F(DirectMode, AServedChannelKeepsOnlyItsNewestContendingConnections) {
  server.StopServer();
  server.m_identificationTimeoutMs = 60000;  // long enough that only the limit drops anyone here
  server.StartServer();
  streamPort = server.StreamPort();
  const std::string id = "123456789012345";
  LoopbackClient phone;
  ASSERT_EQ(Identify(phone, streamPort, id, kStreamReady.size()), kStreamReady);
  std::vector<std::unique_ptr<LoopbackClient>> newcomers;
  for (std::size_t i = 0; i <= PhoneLink::kMaxContenders; ++i) {
    newcomers.push_back(std::make_unique<LoopbackClient>());
    ASSERT_EQ(Identify(*newcomers.back(), streamPort, id, kStreamReady.size()), kStreamReady) << i;
  }
  EXPECT_TRUE(newcomers.front()->WaitForClose());
  // The others still wait: the next gives the password and takes the channel over.
  ASSERT_TRUE(newcomers[1]->SendToken(""));
  EXPECT_EQ(newcomers[1]->ReadExactly(Token("PWDOK").size()), Token("PWDOK"));
  EXPECT_TRUE(phone.WaitForClose());
}

// The threads of a conversation that just ended may still be on their way out when the phone is
// back: they close only their own connections, never the ones the listener hands over meanwhile.
TEST_F(DirectMode, APhoneThatClosesAndReconnectsAtOnceIsGreetedEveryTime) {
  const std::string id = "123456789012345";
  for (int cycle = 0; cycle < 1000; ++cycle) {
    LoopbackClient stream;
    LoopbackClient command;
    ASSERT_EQ(Identify(stream, streamPort, id, kStreamReady.size()), kStreamReady) << "cycle " << cycle;
    ASSERT_EQ(Identify(command, cmdPort, id, kCommandReady.size()), kCommandReady) << "cycle " << cycle;
    // Every other cycle the phone also authenticates, so the conversation is under way when it
    // closes; the empty setting accepts the empty password.
    if (cycle % 2 == 1) {
      for (LoopbackClient* channel : {&command, &stream}) {
        ASSERT_TRUE(channel->SendToken(""));
        ASSERT_EQ(channel->ReadExactly(Token("PWDOK").size()), Token("PWDOK")) << "cycle " << cycle;
      }
    }
    // The phone's ends reach the server before its next connection does: loopback may deliver
    // an end sent from one processor after a connection made from another, and then no server
    // could tell it from a phone that connected anew before it closed. The server's threads
    // are still on their way out when the next connection arrives.
    command.CloseSending();
    stream.CloseSending();
    ASSERT_TRUE(command.WaitForClose()) << "cycle " << cycle;
    ASSERT_TRUE(stream.WaitForClose()) << "cycle " << cycle;
  }
}

TEST_F(DirectMode, StopServerEndsEverythingAndTheNextStartBuildsNewLinks) {
  LoopbackClient stream;
  ASSERT_EQ(Identify(stream, streamPort, "123456789012345", kStreamReady.size()), kStreamReady);
  LoopbackClient waiting;  // a listener blocked reading an identification
  ASSERT_TRUE(waiting.Connect(cmdPort));
  const std::shared_ptr<PhoneLink> before = server.m_links[0];

  server.StopServer();
  EXPECT_TRUE(server.m_serverStopped);
  EXPECT_FALSE(before->ThreadRunning(Channel::Stream));
  EXPECT_FALSE(server.m_streamListener.Running());
  EXPECT_FALSE(server.m_cmdListener.Running());
  EXPECT_TRUE(stream.WaitForClose());
  EXPECT_TRUE(waiting.WaitForClose());
  EXPECT_EQ(server.m_linkCount, 2);  // the links outlive the stop
  EXPECT_EQ(server.m_links[0], before);
  EXPECT_EQ(server.Lamps().back(), std::make_pair(resources::IDC_LISTENING_LAMP, LampColor::Grey));

  server.StopServer();  // no-op
  server.StartServer();
  EXPECT_NE(server.m_links[0], before);
  LoopbackClient again;
  EXPECT_EQ(Identify(again, server.StreamPort(), "123456789012345", kStreamReady.size()), kStreamReady);
}

TEST(DirectModeLinks, TheFirstOfTwoLinksWithOneIdWins) {
  FakePhoneServer server;
  server.Allow(0, "111111111111111");
  server.Allow(3, "111-111-111-111-111");
  server.StartServer();
  LoopbackClient client;
  ASSERT_TRUE(client.Connect(server.StreamPort()));
  ASSERT_TRUE(client.SendIdentification("111111111111111"));
  ASSERT_EQ(client.ReadExactly(kStreamReady.size()), kStreamReady);
  EXPECT_TRUE(server.m_links[0]->ThreadRunning(Channel::Stream));
  EXPECT_FALSE(server.m_links[1]->ThreadRunning(Channel::Stream));
}

TEST(DirectModeLinks, NoEnabledSlotRefusesEveryone) {
  FakePhoneServer server;
  server.settings.PhoneIMEI[0] = "123456789012345";
  server.StartServer();
  EXPECT_EQ(server.m_linkCount, 0);
  LoopbackClient client;
  ASSERT_TRUE(client.Connect(server.CommandPort()));
  ASSERT_TRUE(client.SendIdentification("123456789012345"));
  EXPECT_EQ(client.ReadExactly(kNotReady.size()), kNotReady);
}

TEST(DirectModeLinks, LampsFollowTheServerState) {
  FakePhoneServer server;
  server.StartServer();
  server.StartServer();  // no-op
  server.StreamPort();
  EXPECT_TRUE(WaitUntil([&] {
    for (const auto& lamp : server.Lamps()) {
      if (lamp == std::make_pair(resources::IDC_LISTENING_LAMP, LampColor::Green)) return true;
    }
    return false;
  }));
  server.StopServer();
  const auto lamps = server.Lamps();
  ASSERT_GE(lamps.size(), 3u);
  EXPECT_EQ(std::count(lamps.begin(), lamps.end(), std::make_pair(resources::IDC_OFF_LAMP, LampColor::Grey)), 1);
  EXPECT_EQ(lamps[lamps.size() - 2], std::make_pair(resources::IDC_OFF_LAMP, LampColor::Red));
  EXPECT_EQ(lamps.back(), std::make_pair(resources::IDC_LISTENING_LAMP, LampColor::Grey));
}

// A port another program holds: its listener says so once, with the system's reason, keeps
// trying after each pause, and serves as soon as the port is free; the other port serves all the
// while, and the Listening lamp is green only once both listen.
TEST(DirectModeLinks, APortTakenIsSaidOnceAndServedOnceFreeWhileTheListeningLampWaitsForBoth) {
  struct Case {
    const char* name;
    bool streamTaken;
    bool commandTaken;
  } cases[] = {
      {"streaming port", true, false},
      {"command port", false, true},
      {"both ports", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RecordingMessageBoxes boxes;
    testsupport::VirtualClock clock;
    FakePhoneServer server;
    server.m_linkTimings.clock = &clock;
    server.Allow(0, "123456789012345");
    testsupport::LoopbackListener streamHolder;
    testsupport::LoopbackListener commandHolder;
    std::vector<std::string> expected;
    const auto take = [&](bool taken, testsupport::LoopbackListener& holder, std::int32_t& port) {
      if (!taken) return;
      port = holder.Listen(platform::kLoopbackAddress);
      expected.push_back("Can not listen on port " + std::to_string(port) + ": Address already in use");
    };
    take(c.streamTaken, streamHolder, server.settings.ServerPort);
    take(c.commandTaken, commandHolder, server.settings.ServerCmdPort);
    server.StartServer();
    if (!c.streamTaken) {
      ASSERT_NE(server.StreamPort(), 0);
    }
    if (!c.commandTaken) {
      ASSERT_NE(server.CommandPort(), 0);
    }
    ASSERT_TRUE(boxes.WaitForCount(expected.size()));
    for (int retry = 0; retry < 3; ++retry) ASSERT_TRUE(clock.AdvanceWaiting(200));

    std::vector<std::string> shown;
    for (const auto& box : boxes.Shown()) {
      shown.push_back(box.text);
      EXPECT_EQ(box.caption, "Orvelo Server Message");
    }
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(server.m_listenStream.Empty(), c.streamTaken);
    EXPECT_EQ(server.m_listenCmd.Empty(), c.commandTaken);
    const auto listeningGreen = [&] {
      const auto lamps = server.Lamps();
      return std::count(lamps.begin(), lamps.end(), std::make_pair(resources::IDC_LISTENING_LAMP, LampColor::Green));
    };
    EXPECT_EQ(listeningGreen(), 0);

    streamHolder.Close();
    commandHolder.Close();
    ASSERT_TRUE(clock.AdvanceWaiting(200, [&] { return !server.m_listenStream.Empty() && !server.m_listenCmd.Empty(); }));
    EXPECT_TRUE(WaitUntil([&] { return listeningGreen() == 1; }));
    EXPECT_EQ(boxes.Count(), expected.size());
    LoopbackClient phone;
    ASSERT_TRUE(phone.Connect(server.StreamPort()));
    ASSERT_TRUE(phone.SendIdentification("123456789012345"));
    EXPECT_EQ(phone.ReadExactly(kStreamReady.size()), kStreamReady);
  }
}

}  // namespace

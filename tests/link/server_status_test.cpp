#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "link/server_status.h"
#include "tests/link/fake_phone_server.h"

namespace {

using State = ServerStatus::RelayState;

// The colour the owner was last told for `lamp`; what the main window shows before any start
// when it was told nothing.
LampColor Shown(const FakePhoneServer& owner, int lamp, LampColor initial) {
  LampColor color = initial;
  for (const auto& [id, c] : owner.Lamps()) {
    if (id == lamp) color = c;
  }
  return color;
}

LampColor Router(const FakePhoneServer& owner) { return Shown(owner, resources::IDC_ROUTER_LAMP, LampColor::Grey); }

TEST(ServerStatus, TheRouterLampIsGreenOnlyWhileEveryLinksTwoSignOnsAreAnswered) {
  struct Step {
    int link;
    Channel channel;
    State state;
    LampColor router;
  } steps[] = {
      {0, Channel::Stream, State::Connected, LampColor::Red},
      {0, Channel::Stream, State::SignedOn, LampColor::Red},
      {0, Channel::Command, State::SignedOn, LampColor::Red},  // link 1 has no connection yet
      {1, Channel::Stream, State::SignedOn, LampColor::Red},
      {1, Channel::Command, State::Connected, LampColor::Red},
      {1, Channel::Command, State::SignedOn, LampColor::Green},
      {0, Channel::Stream, State::None, LampColor::Red},  // a conversation ended: link 0 reconnects
      {0, Channel::Stream, State::SignedOn, LampColor::Green},
      {7, Channel::Stream, State::None, LampColor::Green},  // not a link of this start
      {0, Channel::Stream, State::None, LampColor::Red},
      {0, Channel::Command, State::None, LampColor::Red},
      {1, Channel::Stream, State::None, LampColor::Red},
      {1, Channel::Command, State::None, LampColor::Grey},  // no connection to the relay stands
  };
  FakePhoneServer owner;
  ServerStatus status(owner);
  status.Started(true, 2);
  for (const Step& s : steps) {
    SCOPED_TRACE("link " + std::to_string(s.link) + (s.channel == Channel::Stream ? " stream " : " command ") +
                 std::to_string(static_cast<int>(s.state)));
    status.SetRelayState(s.link, s.channel, s.state);
    EXPECT_EQ(Router(owner), s.router);
  }
}

TEST(ServerStatus, EachLampIsToldOnlyWhenItChangesAndAStopShowsNothingStands) {
  FakePhoneServer owner;
  ServerStatus status(owner);
  status.Started(true, 1);
  status.SetRelayState(0, Channel::Stream, State::SignedOn);
  status.SetRelayState(0, Channel::Command, State::SignedOn);
  status.SetRelayState(0, Channel::Command, State::SignedOn);
  status.Stopped();
  status.Stopped();
  using Lamp = std::pair<int, LampColor>;
  EXPECT_EQ(owner.Lamps(), (std::vector<Lamp>{{resources::IDC_OFF_LAMP, LampColor::Grey},
                                              {resources::IDC_ROUTER_LAMP, LampColor::Red},
                                              {resources::IDC_ROUTER_LAMP, LampColor::Green},
                                              {resources::IDC_OFF_LAMP, LampColor::Red},
                                              {resources::IDC_ROUTER_LAMP, LampColor::Grey}}));
  // The next start begins from nothing: the old sign-ons count no more.
  status.Started(true, 1);
  status.SetRelayState(0, Channel::Stream, State::SignedOn);
  EXPECT_EQ(Router(owner), LampColor::Red);
}

TEST(ServerStatus, TheListeningLampIsGreenOnlyWhileBothDirectModePortsListen) {
  FakePhoneServer owner;
  ServerStatus status(owner);
  const auto listening = [&] { return Shown(owner, resources::IDC_LISTENING_LAMP, LampColor::Grey); };
  status.Started(false, 1);
  status.SetListening(Channel::Command, true);
  EXPECT_EQ(listening(), LampColor::Grey);
  status.SetRelayState(0, Channel::Stream, State::SignedOn);  // no relay in direct mode
  status.SetListening(Channel::Stream, true);
  EXPECT_EQ(listening(), LampColor::Green);
  EXPECT_EQ(Router(owner), LampColor::Grey);
  status.SetListening(Channel::Command, false);
  EXPECT_EQ(listening(), LampColor::Grey);
  status.SetListening(Channel::Command, true);
  status.Stopped();
  EXPECT_EQ(listening(), LampColor::Grey);
  EXPECT_EQ(Shown(owner, resources::IDC_OFF_LAMP, LampColor::Red), LampColor::Red);
  // A relay-mode start lights no listening lamp, whatever was reported.
  status.Started(true, 1);
  status.SetListening(Channel::Stream, true);
  status.SetListening(Channel::Command, true);
  EXPECT_EQ(listening(), LampColor::Grey);
}

// Two phones: one link's end of streaming or of its standby does not grey a lamp that the
// other link still stands for.
TEST(ServerStatus, TheStreamingAndMotionLampsAreGreenWhileAnyLinkStandsForThem) {
  enum class What { Streaming, Watching };
  struct Step {
    What what;
    int link;
    bool on;
    LampColor streaming;
    LampColor motion;
  } steps[] = {
      {What::Streaming, 0, true, LampColor::Green, LampColor::Grey},
      {What::Streaming, 1, true, LampColor::Green, LampColor::Grey},
      {What::Watching, 1, true, LampColor::Green, LampColor::Green},  // phone 1 goes to standby
      {What::Streaming, 1, false, LampColor::Green, LampColor::Green},
      {What::Streaming, 0, false, LampColor::Grey, LampColor::Green},
      {What::Watching, 0, true, LampColor::Grey, LampColor::Green},
      {What::Watching, 1, false, LampColor::Grey, LampColor::Green},  // phone 1 woken, phone 0 watches on
      {What::Watching, kMaxLinks, true, LampColor::Grey, LampColor::Green},  // no such link
      {What::Watching, 0, false, LampColor::Grey, LampColor::Grey},
  };
  FakePhoneServer owner;
  ServerStatus status(owner);
  status.Started(false, 2);
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.what == What::Streaming ? "streaming " : "watching ") + std::to_string(s.link) +
                 (s.on ? " on" : " off"));
    if (s.what == What::Streaming) {
      status.SetStreaming(s.link, s.on);
    } else {
      status.SetWatching(s.link, s.on);
    }
    EXPECT_EQ(Shown(owner, resources::IDC_STREAMING_LAMP, LampColor::Grey), s.streaming);
    EXPECT_EQ(Shown(owner, resources::IDC_MOTION_LAMP, LampColor::Grey), s.motion);
  }
  status.SetStreaming(0, true);
  status.SetWatching(1, true);
  status.Stopped();
  EXPECT_EQ(Shown(owner, resources::IDC_STREAMING_LAMP, LampColor::Grey), LampColor::Grey);
  EXPECT_EQ(Shown(owner, resources::IDC_MOTION_LAMP, LampColor::Grey), LampColor::Grey);
}

TEST(ServerStatus, TheConnectingWindowShowsWhileAnyLinkTriesAndOnlyItsOwnLinksMoveIt) {
  FakePhoneServer owner;
  ServerStatus status(owner);
  status.Started(true, 2);
  status.ShowConnecting(0, 40);
  status.ShowConnecting(1, 40);  // already shown: only moved
  status.MoveConnecting(0, 80);
  status.HideConnecting(0);      // link 1 still tries
  status.MoveConnecting(0, 90);  // link 0 shows nothing now
  status.MoveConnecting(1, 90);
  status.HideConnecting(1);
  status.HideConnecting(1);
  status.ShowConnecting(1, 40);
  status.Stopped();  // a stop hides it
  EXPECT_EQ(owner.ConnectingEvents(), (std::vector<std::string>{"show 40", "pos 40", "pos 80", "pos 90", "hide 100",
                                                                "show 40", "hide 100"}));
}

}  // namespace

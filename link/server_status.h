// What the phone server shows of its own state: the Off, Listening and Router lamps and the
// "Connecting..." window. Each is worked out from the state of every listener and link at once,
// so that one thread's change never paints over another's and a lamp is green only while what it
// stands for holds:
// - Off: red while the server is stopped, grey while it runs;
// - Listening: green while both direct-mode ports listen;
// - Router: green while every link's two sign-ons at the relay are answered, red while some
//   connection to the relay stands but not all of them are answered, grey while none stands;
// - Streaming: green while any link streams to its phone;
// - Motion: green while any link's standby motion watch is on;
// - the "Connecting..." window shows while any link is trying to reach the relay.
// Any thread may report; the owner is told of changes only, in the order they happened.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <mutex>

#include "link/link_channels.h"
#include "link/link_settings.h"
#include "link/phone_server_owner.h"
#include "link/status_lamps.h"

class ServerStatus {
 public:
  // How far one channel of a link has come with the relay.
  enum class RelayState : std::uint8_t { None, Connected, SignedOn };

  // `owner` outlives the status.
  explicit ServerStatus(PhoneServerOwner& owner);

  // The server serves `links` links, through the relay or on the direct-mode ports; nothing of
  // either stands yet.
  void Started(bool relay, int links);
  // The server is stopped: nothing listens, nothing is connected, the window is hidden.
  void Stopped();
  // A direct-mode listener's port listens (true) or no longer does.
  void SetListening(Channel channel, bool listening);
  // Link `link` (its index in the table) has come this far with the relay on `channel`.
  void SetRelayState(int link, Channel channel, RelayState state);
  // Link `link` streams to its phone (true) or no longer does.
  void SetStreaming(int link, bool streaming);
  // Link `link`'s standby motion watch is on (true) or off.
  void SetWatching(int link, bool watching);
  // The "Connecting..." window, for link `link`'s attempt to reach the relay: shown with its
  // bar at `position` (0 to 100), moved, hidden once no link is trying any more.
  void ShowConnecting(int link, int position);
  void MoveConnecting(int link, int position);
  void HideConnecting(int link);

 private:
  static bool Known(int link) { return link >= 0 && link < kMaxLinks; }
  // With the mutex held: tells the owner every lamp whose colour has changed.
  void ShowLamps();
  void ShowLamp(int lamp, LampColor color, LampColor& shown);

  PhoneServerOwner& owner_;
  std::mutex mutex_;
  bool running_ = false;
  bool relay_ = false;
  int links_ = 0;
  std::array<bool, 2> listening_{};
  std::array<std::array<RelayState, 2>, kMaxLinks> relayStates_{};
  std::bitset<kMaxLinks> streaming_;
  std::bitset<kMaxLinks> watching_;
  // The links whose attempt the window shows.
  std::bitset<kMaxLinks> connecting_;
  // What the owner was last told, starting from what the main window shows before any start.
  LampColor offLamp_ = LampColor::Red;
  LampColor listeningLamp_ = LampColor::Grey;
  LampColor routerLamp_ = LampColor::Grey;
  LampColor streamingLamp_ = LampColor::Grey;
  LampColor motionLamp_ = LampColor::Grey;
};

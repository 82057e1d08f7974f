#include "link/server_status.h"

#include <algorithm>

#include "resources/resource_ids.h"

ServerStatus::ServerStatus(PhoneServerOwner& owner) : owner_(owner) {}

void ServerStatus::Started(bool relay, int links) {
  std::lock_guard lock(mutex_);
  running_ = true;
  relay_ = relay;
  links_ = std::clamp(links, 0, kMaxLinks);
  listening_ = {};
  relayStates_ = {};
  streaming_.reset();
  watching_.reset();
  ShowLamps();
}

void ServerStatus::Stopped() {
  std::lock_guard lock(mutex_);
  running_ = false;
  listening_ = {};
  relayStates_ = {};
  streaming_.reset();
  watching_.reset();
  if (connecting_.any()) {
    connecting_.reset();
    owner_.HideConnecting();
  }
  ShowLamps();
}

void ServerStatus::SetListening(Channel channel, bool listening) {
  std::lock_guard lock(mutex_);
  listening_[ChannelIndex(channel)] = listening;
  ShowLamps();
}

void ServerStatus::SetRelayState(int link, Channel channel, RelayState state) {
  if (!Known(link)) return;
  std::lock_guard lock(mutex_);
  relayStates_[static_cast<std::size_t>(link)][ChannelIndex(channel)] = state;
  ShowLamps();
}

void ServerStatus::SetStreaming(int link, bool streaming) {
  if (!Known(link)) return;
  std::lock_guard lock(mutex_);
  streaming_.set(static_cast<std::size_t>(link), streaming);
  ShowLamps();
}

void ServerStatus::SetWatching(int link, bool watching) {
  if (!Known(link)) return;
  std::lock_guard lock(mutex_);
  watching_.set(static_cast<std::size_t>(link), watching);
  ShowLamps();
}

void ServerStatus::ShowConnecting(int link, int position) {
  if (!Known(link)) return;
  std::lock_guard lock(mutex_);
  const bool shown = connecting_.any();
  connecting_.set(static_cast<std::size_t>(link));
  if (shown) {
    owner_.SetConnectingProgress(position);
  } else {
    owner_.ShowConnecting(position);
  }
}

void ServerStatus::MoveConnecting(int link, int position) {
  if (!Known(link)) return;
  std::lock_guard lock(mutex_);
  if (connecting_.test(static_cast<std::size_t>(link))) owner_.SetConnectingProgress(position);
}

void ServerStatus::HideConnecting(int link) {
  if (!Known(link)) return;
  std::lock_guard lock(mutex_);
  if (!connecting_.test(static_cast<std::size_t>(link))) return;
  connecting_.reset(static_cast<std::size_t>(link));
  if (connecting_.none()) owner_.HideConnecting();
}

void ServerStatus::ShowLamps() {
  ShowLamp(resources::IDC_OFF_LAMP, running_ ? LampColor::Grey : LampColor::Red, offLamp_);
  const bool listening = running_ && !relay_ && listening_[0] && listening_[1];
  ShowLamp(resources::IDC_LISTENING_LAMP, listening ? LampColor::Green : LampColor::Grey, listeningLamp_);

  LampColor router = LampColor::Grey;
  if (running_ && relay_ && links_ > 0) {
    int signedOn = 0;
    int unconnected = 0;
    for (int i = 0; i < links_; ++i) {
      const auto& link = relayStates_[static_cast<std::size_t>(i)];
      if (link[0] == RelayState::SignedOn && link[1] == RelayState::SignedOn) ++signedOn;
      if (link[0] == RelayState::None && link[1] == RelayState::None) ++unconnected;
    }
    if (signedOn == links_) {
      router = LampColor::Green;
    } else if (unconnected != links_) {
      router = LampColor::Red;
    }
  }
  ShowLamp(resources::IDC_ROUTER_LAMP, router, routerLamp_);
  ShowLamp(resources::IDC_STREAMING_LAMP, streaming_.any() ? LampColor::Green : LampColor::Grey, streamingLamp_);
  ShowLamp(resources::IDC_MOTION_LAMP, watching_.any() ? LampColor::Green : LampColor::Grey, motionLamp_);
}

void ServerStatus::ShowLamp(int lamp, LampColor color, LampColor& shown) {
  if (color == shown) return;
  shown = color;
  owner_.SetLamp(lamp, color);
}

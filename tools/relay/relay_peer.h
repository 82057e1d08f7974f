// One connection the relay accepted, on one of its ports.
#pragma once

#include <string>

#include "platform/socket.h"

enum class RelayChannel { Stream, Command };

inline const char* ChannelName(RelayChannel channel) {
  return channel == RelayChannel::Stream ? "stream" : "command";
}

struct RelayPeer {
  RelayPeer(platform::SocketHandle fd, std::string from) : socket(fd), from(std::move(from)) {}
  RelayPeer(const RelayPeer&) = delete;
  RelayPeer& operator=(const RelayPeer&) = delete;

  platform::SocketSlot socket;
  // The other end's address and port, for the event lines.
  const std::string from;
};

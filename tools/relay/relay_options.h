// What a relay listens on and serves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/socket.h"

struct RelayOptions {
  // The address every port is bound to; 0 binds every interface.
  std::uint32_t address = platform::kLoopbackAddress;
  // Where servers sign on, one port per channel. 0 lets the system choose.
  std::uint16_t serverStreamPort = 0;
  std::uint16_t serverCommandPort = 0;
  // Where phones connect, one port per channel.
  std::uint16_t phoneStreamPort = 0;
  std::uint16_t phoneCommandPort = 0;

  // The configuration web server, when enabled: its port and the two relay addresses its line
  // names.
  bool serveConfiguration = false;
  std::uint16_t configPort = 0;
  std::uint32_t primary = platform::kLoopbackAddress;
  std::uint32_t secondary = platform::kLoopbackAddress;

  // How long a new connection may take to sign on, identify itself or send its request.
  std::uint32_t handshakeTimeoutMs = 10000;
  // Connections served at once: waiting servers, and connections being identified, joined (a
  // pair counts once) or asking for the configuration, each of which has one thread. New
  // connections beyond it are closed at once.
  std::size_t maxConnections = 512;
};

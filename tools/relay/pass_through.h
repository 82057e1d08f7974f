// Passes bytes between two connected sockets, both ways, until either side closes or fails.
#pragma once

#include <cstdint>

#include "platform/socket.h"

struct PassedBytes {
  std::uint64_t fromFirst = 0;   // first → second
  std::uint64_t fromSecond = 0;  // second → first
};

// Returns when either side has closed (bytes already read from it are still delivered, for up
// to a few seconds) or a socket fails. Neither socket is closed here. Memory is two fixed
// buffers, so a side that reads slowly holds the other one back instead of growing them.
PassedBytes PassThrough(platform::SocketSlot& first, platform::SocketSlot& second);

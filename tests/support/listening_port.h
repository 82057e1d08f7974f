// The port a listener was given by the system, once it listens; a port free for a test's own.
#pragma once

#include <cstdint>

#include "platform/socket.h"
#include "tests/support/wait_until.h"

namespace testsupport {

// Waits until the slot holds a bound socket; 0 when none appears within the time-out.
inline std::uint16_t WaitForListeningPort(platform::SocketSlot& slot, int timeoutMs = 10000) {
  std::uint16_t port = 0;
  WaitUntil(
      [&] {
        const platform::SocketHandle fd = slot.Handle();
        port = fd == platform::kNoSocket ? 0 : platform::LocalPort(fd);
        return port != 0;
      },
      timeoutMs);
  return port;
}

// A loopback port nothing listens on (the system's choice, let go at once).
inline std::uint16_t FreeLoopbackPort() {
  platform::SocketSlot slot(platform::CreateTcpSocket());
  platform::Bind(slot.Handle(), platform::kLoopbackAddress, 0);
  return platform::LocalPort(slot.Handle());
}

}  // namespace testsupport

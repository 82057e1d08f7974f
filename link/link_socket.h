// The options every socket of a link carries, so a phone or relay that stops taking data, or
// vanishes, ends the conversation instead of holding its thread until TCP gives up.
#pragma once

#include <cstdint>

#include "platform/socket.h"

// A send that can hand nothing to the system for `sendTimeoutMs` fails, and so does a
// connection whose sent data stays unacknowledged that long; small sends are not delayed.
void PrepareLinkSocket(platform::SocketHandle socket, std::uint32_t sendTimeoutMs);
// A link socket to the relay, which also probes an idle connection: the sign-on's answer and the
// phone's handshake are waited for without a time-out, and a dead relay is found this way.
void PrepareRelaySocket(platform::SocketHandle socket, std::uint32_t sendTimeoutMs);

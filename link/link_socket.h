// The options every socket of a link carries, so a phone or relay that stops taking data, or
// vanishes, ends the conversation instead of holding its thread until TCP gives up.
#pragma once

#include <cstdint>
#include <string>

#include "platform/socket.h"

// A send that can hand nothing to the system for `sendTimeoutMs` fails, and so does a
// connection whose sent data stays unacknowledged that long; small sends are not delayed.
void PrepareLinkSocket(platform::SocketHandle socket, std::uint32_t sendTimeoutMs);
// A link socket to the relay, which also probes an idle connection: the sign-on's answer and the
// phone's handshake are waited for without a time-out, and a dead relay is found this way.
void PrepareRelaySocket(platform::SocketHandle socket, std::uint32_t sendTimeoutMs);
// True when the connection is gone: the slot holds no socket, or the peer has closed or reset it.
// Reads nothing, so a thread that is only sending learns of a peer that left.
bool ConnectionGone(platform::SocketSlot& slot);
// The dotted address of the peer; empty when it has none (not IPv4, or no longer connected).
std::string PeerAddress(platform::SocketSlot& slot);

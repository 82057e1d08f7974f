// The first bytes each side sends the relay: a server's sign-on, a phone's identification.
// Both readers raise QRVSExceptionRestart when the connection closes or fails (its deadline
// passes) before the whole of it arrived.
#pragma once

#include <string>

#include "link/wire_codec.h"
#include "platform/socket.h"

// Lead byte, phone ID, server version and site name.
wire::RelaySignOn ReadServerSignOn(platform::SocketSlot& socket);
// Why a sign-on cannot be accepted; empty when it can.
std::string SignOnFault(const wire::RelaySignOn& signOn);

// Lead byte, phone ID and three further texts; returns the phone ID.
std::string ReadPhoneIdentification(platform::SocketSlot& socket);

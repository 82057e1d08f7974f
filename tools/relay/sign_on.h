// The first bytes each side sends the relay: a server's sign-on, a phone's identification.
// Both readers raise QRVSExceptionRestart when the connection closes or fails (its deadline
// passes) before the whole of it arrived.
#pragma once

#include <cstdint>
#include <string>

#include "platform/socket.h"

constexpr std::uint8_t kSignOnLead = 0x64;
// The relay's answer byte to a sign-on.
constexpr std::uint8_t kSignOnAccepted = 1;
constexpr std::uint8_t kSignOnRefused = 0;

struct ServerSignOn {
  std::uint8_t lead = 0;
  std::string phoneId;
  std::string version;
  std::string site;
};

// Lead byte, phone ID, server version and site name.
ServerSignOn ReadServerSignOn(platform::SocketSlot& socket);
// Why a sign-on cannot be accepted; empty when it can.
std::string SignOnFault(const ServerSignOn& signOn);

// Lead byte, phone ID and three further texts; returns the phone ID.
std::string ReadPhoneIdentification(platform::SocketSlot& socket);

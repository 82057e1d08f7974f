#include "tools/relay/sign_on.h"

#include <cstdio>

#include "link/channel_io.h"
#include "link/phone_id.h"

wire::RelaySignOn ReadServerSignOn(platform::SocketSlot& socket) {
  wire::RelaySignOn signOn;
  SocketSource source(socket);
  wire::ReadRelaySignOn(source, signOn);
  return signOn;
}

std::string SignOnFault(const wire::RelaySignOn& signOn) {
  if (signOn.lead != wire::kSignOnLead) {
    char text[32];
    std::snprintf(text, sizeof text, "lead byte 0x%02X", signOn.lead);
    return text;
  }
  // An ID of nothing but separators would be matched by any phone that sends an empty one.
  if (SamePhoneId(signOn.phoneId, "")) return "no phone ID";
  return {};
}

std::string ReadPhoneIdentification(platform::SocketSlot& socket) {
  wire::Identification identification;
  SocketSource source(socket);
  wire::ReadIdentification(source, identification);
  return identification.phoneId;
}

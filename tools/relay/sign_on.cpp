#include "tools/relay/sign_on.h"

#include <cstdio>

#include "link/channel_io.h"
#include "link/phone_id.h"

ServerSignOn ReadServerSignOn(platform::SocketSlot& socket) {
  ServerSignOn signOn;
  signOn.lead = RecvByte(socket);
  RecvText(socket, signOn.phoneId);
  RecvText(socket, signOn.version);
  RecvText(socket, signOn.site);
  return signOn;
}

std::string SignOnFault(const ServerSignOn& signOn) {
  if (signOn.lead != kSignOnLead) {
    char text[32];
    std::snprintf(text, sizeof text, "lead byte 0x%02X", signOn.lead);
    return text;
  }
  // An ID of nothing but separators would be matched by any phone that sends an empty one.
  if (SamePhoneId(signOn.phoneId, "")) return "no phone ID";
  return {};
}

std::string ReadPhoneIdentification(platform::SocketSlot& socket) {
  std::string phoneId;
  std::string ignored;
  RecvByte(socket);
  RecvText(socket, phoneId);
  for (int i = 0; i < 3; ++i) RecvText(socket, ignored);
  return phoneId;
}

// The password handshake, the same on both channels.
#include <string>

#include "link/channel_io.h"
#include "link/phone_link.h"
#include "link/phone_server.h"

bool PhoneLink::PasswordAccepted(platform::SocketSlot& socket) {
  std::string attempt;
  for (;;) {
    RecvText(socket, attempt);
    if (attempt != wire::kPasswordKeepAlive) break;
  }
  // Read at every attempt, so a changed password applies at once.
  const LinkSettings settings = owner->CurrentLinkSettings();
  if (!settings.ServerPasswordUnreadable && attempt == settings.ServerPassword) {
    SendText(socket, wire::kPasswordOk);
    return true;
  }
  SendText(socket, wire::kPasswordRefused);
  return false;
}

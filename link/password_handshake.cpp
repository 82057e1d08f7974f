// The password handshake, the same on both channels.
#include <string>

#include "link/channel_io.h"
#include "link/link_exceptions.h"
#include "link/link_socket.h"
#include "link/phone_link.h"
#include "link/phone_server.h"

std::string PhoneLink::ReadPasswordAttempt(platform::SocketSlot& socket) {
  std::string attempt;
  for (;;) {
    RecvText(socket, attempt);
    if (attempt != wire::kPasswordKeepAlive) return attempt;
  }
}

bool PhoneLink::PasswordAccepted(Channel channel, bool admitted, std::stop_token stop) {
  platform::SocketSlot& socket = channels.Of(channel);
  if (!admitted && !PasswordRight(socket, ReadPasswordAttempt(socket), stop)) {
    SendText(socket, wire::kPasswordRefused);
    return false;
  }
  // Through a relay, a phone's conversation shows the relay works (direct mode ignores it).
  relayBackoff_.CarriedConversation();
  SendText(socket, wire::kPasswordOk);
  return true;
}

bool PhoneLink::PasswordRight(platform::SocketSlot& socket, const std::string& attempt, std::stop_token stop) {
  const bool relayMode = owner->CurrentLinkSettings().UseRouter != 0;
  // Through a relay every phone comes from the relay's address: there its count is the link's,
  // so one guesser does not slow every phone behind the same relay.
  const std::string source = relayMode ? PeerAddress(socket) + " " + phoneId : PeerAddress(socket);
  const auto gone = [&] { return ConnectionGone(socket); };
  const std::optional<bool> right = throttle_.Check(source, *timings_.clock, stop, gone, [&] {
    // Read at every attempt, so a changed password applies at once.
    const LinkSettings settings = owner->CurrentLinkSettings();
    return !settings.ServerPasswordUnreadable && attempt == settings.ServerPassword;
  });
  // The connection was let go, or has gone, while its check waited.
  if (!right) throw QRVSExceptionRestart();
  return *right;
}

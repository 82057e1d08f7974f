// The streaming channel after its password handshake. Frames are not served yet: the
// conversation ends on the first token the phone sends, and the connection cycle then closes
// both channels.
#include <string>

#include "link/channel_io.h"
#include "link/phone_link.h"

PhoneLink::Conversation PhoneLink::StreamConversation() {
  if (!PasswordAccepted(m_sockStream)) return Conversation::PasswordRefused;
  std::string token;
  RecvText(m_sockStream, token);
  return Conversation::Ended;
}

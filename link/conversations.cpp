// What each channel says after its readiness reply. The password handshake and the channel
// protocols are not served yet: the conversation ends on the first token the client sends, and
// the connection cycle then closes both channels.
#include <string>

#include "link/channel_io.h"
#include "link/phone_link.h"

void PhoneLink::StreamConversation() {
  std::string token;
  RecvText(m_sockStream, token);
}

void PhoneLink::CommandConversation() {
  std::string token;
  RecvText(m_sockCmd, token);
}

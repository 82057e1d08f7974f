// The phone's side of the conversation, piece by piece: identification and greetings, the
// password handshake, the streaming parameters, acknowledgements, commands and standby.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/wire_codec.h"
#include "tools/phone/phone_socket.h"

namespace phone {

using wire::kCommandReady;
using wire::kKeepAlive;
using wire::kMotion;
using wire::kNotReady;
using wire::kPasswordOk;
using wire::kPasswordRefused;
using wire::kSendFrames;
using wire::kSendReference;
using wire::kStandby;
using wire::kStandbyAnswer;
using wire::kStream;
using wire::kStreamReady;

enum class Greeting { Ready, NotReady, Unexpected, Failed };

// The lead byte, the phone ID and three further texts, which the server reads and ignores.
bool SendIdentification(PhoneSocket& socket, std::string_view phoneId);
// "RSSRDY", 0x01 and the site name on the streaming channel; "CMDRDY" on the command channel.
Greeting ReadStreamGreeting(PhoneSocket& socket, std::string& site, int timeoutMs);
Greeting ReadCommandGreeting(PhoneSocket& socket, int timeoutMs);

enum class Handshake { Accepted, Refused, Failed };

// Sends the password and reads the answer.
Handshake Authenticate(PhoneSocket& socket, std::string_view password, int timeoutMs);

// The six bytes sent after "PWDOK" on the streaming channel, and what they ask for.
struct StreamParams : wire::StreamParams {
  int Width() const { return Size().width; }
  int Height() const { return Size().height; }
  bool MultiCamera() const { return cameraMask != 0; }
  bool Send(PhoneSocket& socket) const;
};

// The codes of a picture size: the size itself from 96 pixels wide (both sides up to 255),
// otherwise eighths; none when the size has neither form.
std::optional<StreamParams> SizeCodes(int width, int height);

// The 'F' command: the last frame number received and the rate asked for (0: the server adapts).
bool SendAcknowledgement(PhoneSocket& socket, std::uint16_t frameNumber, std::uint32_t framesPerSecond);

// The text commands a phone may send on the command channel.
bool IsTextCommand(std::string_view command);

}  // namespace phone

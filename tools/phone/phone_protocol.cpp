#include "tools/phone/phone_protocol.h"

#include <array>

namespace phone {

bool SendIdentification(PhoneSocket& socket, std::string_view phoneId) {
  const std::uint8_t lead = 0x01;
  return socket.SendAll(&lead, 1) && socket.SendToken(phoneId) && socket.SendToken("Orvelo Phone") &&
         socket.SendToken("4.05") && socket.SendToken("");
}

namespace {

Greeting ReadFirstToken(PhoneSocket& socket, std::string_view ready, int timeoutMs) {
  std::string token;
  if (!socket.ReadToken(token, timeoutMs)) return Greeting::Failed;
  if (token == ready) return Greeting::Ready;
  return token == kNotReady ? Greeting::NotReady : Greeting::Unexpected;
}

}  // namespace

Greeting ReadStreamGreeting(PhoneSocket& socket, std::string& site, int timeoutMs) {
  const Greeting first = ReadFirstToken(socket, kStreamReady, timeoutMs);
  if (first != Greeting::Ready) return first;
  std::uint8_t marker = 0;
  if (!socket.ReadExactly(&marker, 1, timeoutMs) || !socket.ReadToken(site, timeoutMs)) {
    return Greeting::Failed;
  }
  return marker == 0x01 ? Greeting::Ready : Greeting::Unexpected;
}

Greeting ReadCommandGreeting(PhoneSocket& socket, int timeoutMs) {
  return ReadFirstToken(socket, kCommandReady, timeoutMs);
}

Handshake Authenticate(PhoneSocket& socket, std::string_view password, int timeoutMs) {
  std::string answer;
  if (!socket.SendToken(password) || !socket.ReadToken(answer, timeoutMs)) return Handshake::Failed;
  if (answer == kPasswordOk) return Handshake::Accepted;
  return answer == kPasswordRefused ? Handshake::Refused : Handshake::Failed;
}

bool StreamParams::Send(PhoneSocket& socket) const {
  const std::array<std::uint8_t, 6> bytes{widthCode, heightCode, thresholdPercent,
                                          qualityPercent, quantStep, cameraMask};
  return socket.SendAll(bytes.data(), bytes.size());
}

std::optional<StreamParams> SizeCodes(int width, int height) {
  StreamParams params;
  if (width >= 96 && width <= 255 && height >= 1 && height <= 255) {
    params.widthCode = static_cast<std::uint8_t>(width);
    params.heightCode = static_cast<std::uint8_t>(height);
    return params;
  }
  if (width >= 8 && width % 8 == 0 && width / 8 < 96 && height >= 8 && height % 8 == 0 &&
      height / 8 <= 255) {
    params.widthCode = static_cast<std::uint8_t>(width / 8);
    params.heightCode = static_cast<std::uint8_t>(height / 8);
    return params;
  }
  return std::nullopt;
}

std::string AcknowledgementToken(std::uint16_t frameNumber, std::uint32_t framesPerSecond) {
  const char bytes[] = {
      7,
      'F',
      static_cast<char>(frameNumber & 0xFF),
      static_cast<char>(frameNumber >> 8),
      static_cast<char>(framesPerSecond & 0xFF),
      static_cast<char>((framesPerSecond >> 8) & 0xFF),
      static_cast<char>((framesPerSecond >> 16) & 0xFF),
      static_cast<char>((framesPerSecond >> 24) & 0xFF),
      '\x0A',
  };
  return std::string(bytes, sizeof bytes);
}

bool SendAcknowledgement(PhoneSocket& socket, std::uint16_t frameNumber, std::uint32_t framesPerSecond) {
  return socket.SendAll(AcknowledgementToken(frameNumber, framesPerSecond));
}

bool IsTextCommand(std::string_view command) {
  return command == "NEXTCAM" || command == "PREVCAM" || command == "STARTRE" || command == "STOPREC";
}

}  // namespace phone

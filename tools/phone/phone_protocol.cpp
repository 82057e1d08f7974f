/*
 * Builds the phone's messages and turns the server's answers into enums the session can branch on.
 * Each outgoing message is written into a stack buffer by a wire::Writer and leaves through the
 * socket in one piece. A channel goes through identification, greeting and password in that order,
 * and the streaming channel then sends its parameters.
 */
#include "tools/phone/phone_protocol.h"

namespace phone {

bool SendIdentification(PhoneSocket& socket, std::string_view phoneId) {
  wire::Identification identification;
  identification.phoneId = phoneId;
  identification.texts = {"Orvelo Phone", "4.05", ""};
  std::uint8_t bytes[wire::kIdentificationBytes];
  wire::Writer out(bytes);
  wire::WriteIdentification(out, identification);
  return socket.SendWritten(out);
}

namespace {

Greeting ReadGreeting(PhoneSocket& socket, std::string_view ready, std::string& site, int timeoutMs) {
  SocketReader reader(socket, timeoutMs);
  wire::Readiness readiness;
  if (!wire::ReadReadiness(reader, readiness)) return Greeting::Failed;
  if (readiness.token == kNotReady) return Greeting::NotReady;
  if (readiness.token != ready) return Greeting::Unexpected;
  // Only the streaming greeting has its marker checked. `site` is assigned last, so the caller's
  // string stays untouched unless the result is Ready.
  if (ready == kStreamReady && readiness.marker != wire::kStreamReadyMarker) return Greeting::Unexpected;
  site = readiness.site;
  return Greeting::Ready;
}

}  // namespace

Greeting ReadStreamGreeting(PhoneSocket& socket, std::string& site, int timeoutMs) {
  return ReadGreeting(socket, kStreamReady, site, timeoutMs);
}

Greeting ReadCommandGreeting(PhoneSocket& socket, int timeoutMs) {
  std::string none;
  return ReadGreeting(socket, kCommandReady, none, timeoutMs);
}

Handshake Authenticate(PhoneSocket& socket, std::string_view password, int timeoutMs) {
  std::string answer;
  if (!socket.SendToken(password) || !socket.ReadToken(answer, timeoutMs)) return Handshake::Failed;
  if (answer == kPasswordOk) return Handshake::Accepted;
  // An answer that is neither token counts as Failed, like a timeout, so Refused always means an
  // explicit refusal.
  return answer == kPasswordRefused ? Handshake::Refused : Handshake::Failed;
}

bool StreamParams::Send(PhoneSocket& socket) const {
  std::uint8_t bytes[wire::kStreamParamsBytes];
  wire::Writer out(bytes);
  wire::WriteStreamParams(out, *this);
  return socket.SendWritten(out);
}

std::optional<StreamParams> SizeCodes(int width, int height) {
  StreamParams params;
  // Width codes from 96 up stand for pixels, so 176x144 gives the codes 176 and 144.
  if (width >= 96 && width <= 255 && height >= 1 && height <= 255) {
    params.widthCode = static_cast<std::uint8_t>(width);
    params.heightCode = static_cast<std::uint8_t>(height);
    return params;
  }
  // Lower width codes stand for eighths, so 320x240 gives 40 and 30. Width 768 is turned down
  // because its eighth, 96, would read as a width in pixels.
  if (width >= 8 && width % 8 == 0 && width / 8 < 96 && height >= 8 && height % 8 == 0 &&
      height / 8 <= 255) {
    params.widthCode = static_cast<std::uint8_t>(width / 8);
    params.heightCode = static_cast<std::uint8_t>(height / 8);
    return params;
  }
  return std::nullopt;
}

bool SendAcknowledgement(PhoneSocket& socket, std::uint16_t frameNumber, std::uint32_t framesPerSecond) {
  std::uint8_t bytes[wire::kTokenBytes];
  wire::Writer out(bytes);
  wire::WriteAcknowledgement(out, frameNumber, framesPerSecond);
  return socket.SendWritten(out);
}

bool IsTextCommand(std::string_view command) {
  return command == wire::kNextCamera || command == wire::kPrevCamera ||
         command == wire::kStartRecording || command == wire::kStopRecording;
}

}  // namespace phone

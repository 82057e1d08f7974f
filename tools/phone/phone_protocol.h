// The phone's side of the conversation, piece by piece: identification and greetings, the
// password handshake, the streaming parameters, acknowledgements, commands and standby.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/phone/phone_socket.h"

namespace phone {

inline constexpr std::string_view kStreamReady = "RSSRDY";
inline constexpr std::string_view kCommandReady = "CMDRDY";
inline constexpr std::string_view kNotReady = "NOTRDY";
inline constexpr std::string_view kPasswordOk = "PWDOK";
inline constexpr std::string_view kPasswordRefused = "NOPWD";
inline constexpr std::string_view kKeepAlive = "KEEPAL";
inline constexpr std::string_view kSendReference = "SENDREFFR";
inline constexpr std::string_view kSendFrames = "SENDFRAME";
inline constexpr std::string_view kStream = "STREAM";
inline constexpr std::string_view kStandby = "STANDBY";
inline constexpr std::string_view kStandbyAnswer = "SERSBY";
inline constexpr std::string_view kMotion = "MOTION";

enum class Greeting { Ready, NotReady, Unexpected, Failed };

// The lead byte, the phone ID and three further texts, which the server reads and ignores.
bool SendIdentification(PhoneSocket& socket, std::string_view phoneId);
// "RSSRDY", 0x01 and the site name on the streaming channel; "CMDRDY" on the command channel.
Greeting ReadStreamGreeting(PhoneSocket& socket, std::string& site, int timeoutMs);
Greeting ReadCommandGreeting(PhoneSocket& socket, int timeoutMs);

enum class Handshake { Accepted, Refused, Failed };

// Sends the password and reads the answer.
Handshake Authenticate(PhoneSocket& socket, std::string_view password, int timeoutMs);

// The six bytes sent after "PWDOK" on the streaming channel.
struct StreamParams {
  std::uint8_t widthCode = 40;
  std::uint8_t heightCode = 30;
  std::uint8_t thresholdPercent = 20;
  std::uint8_t qualityPercent = 80;
  std::uint8_t quantStep = 4;
  std::uint8_t cameraMask = 0;  // 0: one camera; else bit i asks for camera i

  int Width() const { return widthCode < 96 ? widthCode * 8 : widthCode; }
  int Height() const { return widthCode < 96 ? heightCode * 8 : heightCode; }
  bool MultiCamera() const { return cameraMask != 0; }
  bool Send(PhoneSocket& socket) const;
};

// The codes of a picture size: the size itself from 96 pixels wide (both sides up to 255),
// otherwise eighths; none when the size has neither form.
std::optional<StreamParams> SizeCodes(int width, int height);

// The 'F' command: the last frame number received and the rate asked for (0: the server adapts).
std::string AcknowledgementToken(std::uint16_t frameNumber, std::uint32_t framesPerSecond);
bool SendAcknowledgement(PhoneSocket& socket, std::uint16_t frameNumber, std::uint32_t framesPerSecond);

// The text commands a phone may send on the command channel.
bool IsTextCommand(std::string_view command);

}  // namespace phone

// The phone protocol's bytes, message by message: every record and command is written into a
// byte buffer by one function here and read back by its partner, so the server, the phone tool
// and the relay share one layout of each. Integers are little-endian and unaligned; a text token
// is a length byte, the text and a closing byte (0x0A when sent).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/frame_limits.h"

namespace wire {

inline constexpr std::uint8_t kLineEnd = 0x0A;
inline constexpr std::size_t kMaxTextBytes = 255;
inline constexpr std::size_t kFixedTextBuffer = 256;

// Keywords, each sent as a text token.
inline constexpr std::string_view kStreamReady = "RSSRDY";
inline constexpr std::string_view kCommandReady = "CMDRDY";
inline constexpr std::string_view kNotReady = "NOTRDY";
inline constexpr std::string_view kPasswordKeepAlive = "KPAL";
inline constexpr std::string_view kPasswordOk = "PWDOK";
inline constexpr std::string_view kPasswordRefused = "NOPWD";
inline constexpr std::string_view kKeepAlive = "KEEPAL";
inline constexpr std::string_view kSendReference = "SENDREFFR";
inline constexpr std::string_view kSendFrames = "SENDFRAME";
inline constexpr std::string_view kStream = "STREAM";
inline constexpr std::string_view kStandby = "STANDBY";
inline constexpr std::string_view kStandbyAnswer = "SERSBY";
inline constexpr std::string_view kMotion = "MOTION";
inline constexpr std::string_view kNextCamera = "NEXTCAM";
inline constexpr std::string_view kPrevCamera = "PREVCAM";
inline constexpr std::string_view kStartRecording = "STARTRE";
inline constexpr std::string_view kStopRecording = "STOPREC";

// Writes fields one after another into a buffer its owner reserved. A field that does not fit,
// or a text longer than a length byte can say, fails the writer: nothing more is written.
class Writer {
 public:
  explicit Writer(std::span<std::uint8_t> buffer) : buffer_(buffer) {}

  void Byte(std::uint8_t value);
  void U16(std::uint32_t value);  // the low 16 bits
  void U32(std::uint32_t value);
  void Bytes(std::span<const std::uint8_t> bytes);
  void Text(std::string_view text);

  bool Ok() const { return ok_; }
  std::span<const std::uint8_t> Written() const { return buffer_.first(size_); }

 private:
  std::uint8_t* Take(std::size_t count);

  std::span<std::uint8_t> buffer_;
  std::size_t size_ = 0;
  bool ok_ = true;
};

// Where the readers take bytes from: exactly `count` bytes, or false when they cannot all be
// had. Readers ask for the bytes of their own message and never more, so a connection read
// first by one reader and then by another loses nothing between them.
class Source {
 public:
  virtual ~Source() = default;
  virtual bool Read(void* out, std::size_t count) = 0;
};

// Bytes already in memory.
class BufferSource final : public Source {
 public:
  explicit BufferSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool Read(void* out, std::size_t count) override;
  std::size_t Remaining() const { return bytes_.size() - position_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

bool ReadByte(Source& source, std::uint8_t& value);
bool ReadU16(Source& source, std::uint16_t& value);
bool ReadU32(Source& source, std::uint32_t& value);
// A text token into a string; the closing byte's value is ignored.
bool ReadText(Source& source, std::string& text);
// A text token into a 256-byte buffer: the L bytes unchanged (zero bytes included), then zeros
// to the end, so fields a short command lacks read as zero.
bool ReadTextFixed(Source& source, char (&buffer)[kFixedTextBuffer]);

// The identification a client sends first on a new connection: a lead byte, the phone ID and
// three further texts, which the server reads and ignores.
struct Identification {
  std::uint8_t lead = 0x01;
  std::string phoneId;
  std::array<std::string, 3> texts;
};
inline constexpr std::size_t kIdentificationBytes = 1 + 4 * (kMaxTextBytes + 2);
void WriteIdentification(Writer& out, const Identification& identification);
bool ReadIdentification(Source& source, Identification& identification);

// Readiness replies: "RSSRDY", the byte 0x01 and the site name on the streaming channel,
// "CMDRDY" on the command channel, "NOTRDY" to a client no link is for.
inline constexpr std::uint8_t kStreamReadyMarker = 0x01;
inline constexpr std::size_t kStreamReadyBytes = (kStreamReady.size() + 2) + 1 + (kMaxTextBytes + 2);
void WriteStreamReady(Writer& out, std::string_view site);
struct Readiness {
  std::string token;
  std::uint8_t marker = 0;  // after "RSSRDY" only
  std::string site;         // after "RSSRDY" only
};
bool ReadReadiness(Source& source, Readiness& readiness);

struct PictureSize {
  std::int32_t width;
  std::int32_t height;
};

// The picture size a phone's size codes ask for. Codes below 96 are eighths: W = 40, H = 30 is
// 320 x 240. Only the width code decides.
PictureSize DecodePictureSize(std::uint8_t widthCode, std::uint8_t heightCode);

// The six bytes the phone sends after "PWDOK" on the streaming channel.
struct StreamParams {
  std::uint8_t widthCode = 40;
  std::uint8_t heightCode = 30;
  std::uint8_t thresholdPercent = 20;
  std::uint8_t qualityPercent = 80;
  std::uint8_t quantStep = 4;
  std::uint8_t cameraMask = 0;  // 0: one camera; otherwise bit i asks for camera i

  PictureSize Size() const { return DecodePictureSize(widthCode, heightCode); }
};
inline constexpr std::size_t kStreamParamsBytes = 6;
void WriteStreamParams(Writer& out, const StreamParams& params);
bool ReadStreamParams(Source& source, StreamParams& params);

// Records of the streaming channel. A record of single-camera streaming has no camera byte.
inline constexpr int kSingleCamera = -1;

// A reference frame's record as the server sends it, from its buffers.
struct ReferenceRecordFields {
  int camera = kSingleCamera;
  std::uint8_t recording = 0;
  std::span<const std::uint8_t> header;
  std::span<const std::uint8_t> body;
  std::uint32_t interval = 0;
};
// A following frame's record as the server sends it.
struct FrameRecordFields {
  int camera = kSingleCamera;
  std::uint8_t recording = 0;
  std::uint8_t kind = 0;  // 1 full frame, 0 difference frame
  std::span<const std::uint8_t> body;
  std::uint32_t interval = 0;
  std::uint16_t number = 0;
};
// The largest record: a reference record with a full header and body.
inline constexpr std::size_t kMaxRecordBytes =
    1 + 1 + 4 + imaging::kMaxHeaderBytes + 4 + imaging::kMaxBodyBytes + 4 + 1;
void WriteReferenceRecord(Writer& out, const ReferenceRecordFields& record);
void WriteFrameRecord(Writer& out, const FrameRecordFields& record);

// Records as a phone receives them. The vectors keep their capacity from record to record.
struct ReferenceRecord {
  int camera = kSingleCamera;
  std::uint8_t recording = 0;
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> body;
  std::uint32_t interval = 0;
};
struct FrameRecord {
  int camera = kSingleCamera;
  std::uint8_t recording = 0;
  std::uint8_t kind = 0;
  std::vector<std::uint8_t> body;
  std::uint32_t interval = 0;
  std::uint16_t number = 0;
};
// False when the bytes end first, a length is beyond the codec's buffers, or the record does
// not end in 0x0A. The server is a peer like any other: lengths are checked before storing.
bool ReadReferenceRecord(Source& source, bool multiCamera, ReferenceRecord& record);
bool ReadFrameRecord(Source& source, bool multiCamera, FrameRecord& record);

// Commands of the command channel, each one text token. The first three are recognised by
// their leading bytes and carry raw values after them.
inline constexpr std::size_t kTokenBytes = kMaxTextBytes + 2;
void WriteAcknowledgement(Writer& out, std::uint16_t frameNumber, std::uint32_t framesPerSecond);
void WriteRecordCamera(Writer& out, std::uint8_t camera);
void WriteStopRecordingCamera(Writer& out, std::uint8_t camera);

enum class CommandKind {
  Acknowledgement,      // 'F', frame number (16 bits), frame rate (32 bits)
  RecordCamera,         // 'R', camera index
  StopRecordingCamera,  // 'N' 'R', camera index
  Standby,
  NextCamera,
  PrevCamera,
  StartRecording,
  StopRecording,
  Unknown,
};
struct Command {
  CommandKind kind = CommandKind::Unknown;
  std::uint16_t frameNumber = 0;
  std::uint32_t frameRate = 0;
  std::uint8_t camera = 0;
};
// A command as ReadTextFixed left it. Texts compare whole, exactly and case-sensitively.
Command ParseCommand(const char (&buffer)[kFixedTextBuffer]);

// The sign-on a server sends first on each connection to the relay, and the relay's answer.
inline constexpr std::uint8_t kSignOnLead = 0x64;
inline constexpr std::string_view kServerVersion = "QRVSERVER_4.05.08";
inline constexpr std::uint8_t kSignOnAccepted = 1;
inline constexpr std::uint8_t kSignOnRefused = 0;
struct RelaySignOn {
  std::uint8_t lead = kSignOnLead;
  std::string phoneId;
  std::string version{kServerVersion};
  std::string site;
};
inline constexpr std::size_t kRelaySignOnBytes = 1 + 3 * (kMaxTextBytes + 2);
void WriteRelaySignOn(Writer& out, const RelaySignOn& signOn);
bool ReadRelaySignOn(Source& source, RelaySignOn& signOn);
// The streaming channel takes any answer but 0 as acceptance; the command channel only 1.
inline bool StreamSignOnAccepted(std::uint8_t answer) { return answer != kSignOnRefused; }
inline bool CommandSignOnAccepted(std::uint8_t answer) { return answer == kSignOnAccepted; }

}  // namespace wire

#include "link/wire_codec.h"

#include <algorithm>
#include <cstring>

namespace wire {

std::uint8_t* Writer::Take(std::size_t count) {
  if (!ok_ || buffer_.size() - size_ < count) {
    ok_ = false;
    return nullptr;
  }
  std::uint8_t* at = buffer_.data() + size_;
  size_ += count;
  return at;
}

void Writer::Byte(std::uint8_t value) {
  if (std::uint8_t* at = Take(1)) *at = value;
}

void Writer::U16(std::uint32_t value) {
  if (std::uint8_t* at = Take(2)) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
  }
}

void Writer::U32(std::uint32_t value) {
  if (std::uint8_t* at = Take(4)) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

void Writer::Bytes(std::span<const std::uint8_t> bytes) {
  std::uint8_t* at = Take(bytes.size());
  if (at != nullptr && !bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
}

void Writer::Text(std::string_view text) {
  if (text.size() > kMaxTextBytes) {
    ok_ = false;
    return;
  }
  Byte(static_cast<std::uint8_t>(text.size()));
  Bytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  Byte(kLineEnd);
}

bool BufferSource::Read(void* out, std::size_t count) {
  if (Remaining() < count) return false;
  if (count != 0) std::memcpy(out, bytes_.data() + position_, count);
  position_ += count;
  return true;
}

bool ReadByte(Source& source, std::uint8_t& value) { return source.Read(&value, 1); }

bool ReadU16(Source& source, std::uint16_t& value) {
  std::uint8_t b[2];
  if (!source.Read(b, 2)) return false;
  value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool ReadU32(Source& source, std::uint32_t& value) {
  std::uint8_t b[4];
  if (!source.Read(b, 4)) return false;
  value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
          (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  return true;
}

bool ReadText(Source& source, std::string& text) {
  text.clear();
  std::uint8_t length = 0;
  if (!ReadByte(source, length)) return false;
  text.resize(length);
  std::uint8_t closing = 0;
  return (length == 0 || source.Read(text.data(), length)) && ReadByte(source, closing);
}

bool ReadTextFixed(Source& source, char (&buffer)[kFixedTextBuffer]) {
  std::uint8_t length = 0;
  if (!ReadByte(source, length)) return false;
  std::memset(buffer, 0, sizeof buffer);
  std::uint8_t closing = 0;
  return (length == 0 || source.Read(buffer, length)) && ReadByte(source, closing);
}

void WriteIdentification(Writer& out, const Identification& identification) {
  out.Byte(identification.lead);
  out.Text(identification.phoneId);
  for (const std::string& text : identification.texts) out.Text(text);
}

bool ReadIdentification(Source& source, Identification& identification) {
  if (!ReadByte(source, identification.lead) || !ReadText(source, identification.phoneId)) return false;
  for (std::string& text : identification.texts) {
    if (!ReadText(source, text)) return false;
  }
  return true;
}

void WriteStreamReady(Writer& out, std::string_view site) {
  out.Text(kStreamReady);
  out.Byte(kStreamReadyMarker);
  out.Text(site);
}

bool ReadReadiness(Source& source, Readiness& readiness) {
  readiness.marker = 0;
  readiness.site.clear();
  if (!ReadText(source, readiness.token)) return false;
  if (readiness.token != kStreamReady) return true;
  return ReadByte(source, readiness.marker) && ReadText(source, readiness.site);
}

PictureSize DecodePictureSize(std::uint8_t widthCode, std::uint8_t heightCode) {
  if (widthCode < 96) return {widthCode * 8, heightCode * 8};
  return {widthCode, heightCode};
}

void WriteStreamParams(Writer& out, const StreamParams& params) {
  for (std::uint8_t byte : {params.widthCode, params.heightCode, params.thresholdPercent,
                            params.qualityPercent, params.quantStep, params.cameraMask}) {
    out.Byte(byte);
  }
}

bool ReadStreamParams(Source& source, StreamParams& params) {
  std::uint8_t b[kStreamParamsBytes];
  if (!source.Read(b, sizeof b)) return false;
  params = {b[0], b[1], b[2], b[3], b[4], b[5]};
  return true;
}

namespace {

void WriteCamera(Writer& out, int camera) {
  if (camera != kSingleCamera) out.Byte(static_cast<std::uint8_t>(camera));
}

bool ReadCamera(Source& source, bool multiCamera, int& camera) {
  camera = kSingleCamera;
  if (!multiCamera) return true;
  std::uint8_t index = 0;
  if (!ReadByte(source, index)) return false;
  camera = index;
  return true;
}

bool ReadBlock(Source& source, std::size_t limit, std::vector<std::uint8_t>& out) {
  std::uint32_t length = 0;
  if (!ReadU32(source, length) || length > limit) return false;
  out.resize(length);
  return length == 0 || source.Read(out.data(), length);
}

bool ReadLineEnd(Source& source) {
  std::uint8_t end = 0;
  return ReadByte(source, end) && end == kLineEnd;
}

}  // namespace

void WriteReferenceRecord(Writer& out, const ReferenceRecordFields& record) {
  WriteCamera(out, record.camera);
  out.Byte(record.recording);
  out.U32(static_cast<std::uint32_t>(record.header.size()));
  out.Bytes(record.header);
  out.U32(static_cast<std::uint32_t>(record.body.size()));
  out.Bytes(record.body);
  out.U32(record.interval);
  out.Byte(kLineEnd);
}

void WriteFrameRecord(Writer& out, const FrameRecordFields& record) {
  WriteCamera(out, record.camera);
  out.Byte(record.recording);
  out.Byte(record.kind);
  out.U32(static_cast<std::uint32_t>(record.body.size()));
  out.Bytes(record.body);
  out.U32(record.interval);
  out.U16(record.number);
  out.Byte(kLineEnd);
}

bool ReadReferenceRecord(Source& source, bool multiCamera, ReferenceRecord& record) {
  return ReadCamera(source, multiCamera, record.camera) && ReadByte(source, record.recording) &&
         ReadBlock(source, imaging::kMaxHeaderBytes, record.header) &&
         ReadBlock(source, imaging::kMaxBodyBytes, record.body) && ReadU32(source, record.interval) &&
         ReadLineEnd(source);
}

bool ReadFrameRecord(Source& source, bool multiCamera, FrameRecord& record) {
  return ReadCamera(source, multiCamera, record.camera) && ReadByte(source, record.recording) &&
         ReadByte(source, record.kind) && ReadBlock(source, imaging::kMaxBodyBytes, record.body) &&
         ReadU32(source, record.interval) && ReadU16(source, record.number) && ReadLineEnd(source);
}

namespace {

constexpr char kAcknowledgementLead = 'F';
constexpr char kRecordLead = 'R';
constexpr char kStopLead = 'N';

// A token of raw bytes: the length byte, the bytes, 0x0A.
void WriteRawToken(Writer& out, std::span<const std::uint8_t> bytes) {
  out.Byte(static_cast<std::uint8_t>(bytes.size()));
  out.Bytes(bytes);
  out.Byte(kLineEnd);
}

std::uint32_t LittleEndian(const char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

}  // namespace

void WriteAcknowledgement(Writer& out, std::uint16_t frameNumber, std::uint32_t framesPerSecond) {
  std::uint8_t bytes[7] = {static_cast<std::uint8_t>(kAcknowledgementLead),
                           static_cast<std::uint8_t>(frameNumber),
                           static_cast<std::uint8_t>(frameNumber >> 8)};
  for (int i = 0; i < 4; ++i) bytes[3 + i] = static_cast<std::uint8_t>(framesPerSecond >> (8 * i));
  WriteRawToken(out, bytes);
}

void WriteRecordCamera(Writer& out, std::uint8_t camera) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(kRecordLead), camera};
  WriteRawToken(out, bytes);
}

void WriteStopRecordingCamera(Writer& out, std::uint8_t camera) {
  const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(kStopLead),
                                 static_cast<std::uint8_t>(kRecordLead), camera};
  WriteRawToken(out, bytes);
}

Command ParseCommand(const char (&buffer)[kFixedTextBuffer]) {
  Command command;
  if (buffer[0] == kAcknowledgementLead) {
    command.kind = CommandKind::Acknowledgement;
    command.frameNumber = static_cast<std::uint16_t>(LittleEndian(buffer + 1, 2));
    command.frameRate = LittleEndian(buffer + 3, 4);
    return command;
  }
  if (buffer[0] == kRecordLead) {
    command.kind = CommandKind::RecordCamera;
    command.camera = static_cast<std::uint8_t>(buffer[1]);
    return command;
  }
  if (buffer[0] == kStopLead && buffer[1] == kRecordLead) {
    command.kind = CommandKind::StopRecordingCamera;
    command.camera = static_cast<std::uint8_t>(buffer[2]);
    return command;
  }
  // Compared as zero-terminated strings: a zero byte inside a token ends its text.
  const std::string_view text(buffer, ::strnlen(buffer, kFixedTextBuffer));
  static constexpr std::pair<std::string_view, CommandKind> kTexts[] = {
      {kStandby, CommandKind::Standby},
      {kNextCamera, CommandKind::NextCamera},
      {kPrevCamera, CommandKind::PrevCamera},
      {kStartRecording, CommandKind::StartRecording},
      {kStopRecording, CommandKind::StopRecording},
  };
  for (const auto& [name, kind] : kTexts) {
    if (text == name) command.kind = kind;
  }
  return command;
}

void WriteRelaySignOn(Writer& out, const RelaySignOn& signOn) {
  out.Byte(signOn.lead);
  out.Text(signOn.phoneId);
  out.Text(signOn.version);
  out.Text(signOn.site);
}

bool ReadRelaySignOn(Source& source, RelaySignOn& signOn) {
  return ReadByte(source, signOn.lead) && ReadText(source, signOn.phoneId) &&
         ReadText(source, signOn.version) && ReadText(source, signOn.site);
}

}  // namespace wire

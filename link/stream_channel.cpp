// The streaming channel: the phone's picture parameters, reference frames with the stream
// header, and the frame loop that sends following frames at the pace of the acknowledgements.
#include <string>

#include "imaging/frame_limits.h"
#include "link/channel_io.h"
#include "link/frame_pace.h"
#include "link/link_exceptions.h"
#include "link/link_messages.h"
#include "link/phone_link.h"
#include "link/phone_server.h"
#include "platform/clock.h"

namespace {

constexpr std::uint32_t kReferenceInterval = 200;  // ms, set by every reference frame
constexpr std::uint32_t kMaxUnacknowledged = 100;

void SendU16(platform::SocketSlot& socket, std::uint32_t value) {
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  SendBytes(socket, bytes, 2);
}

void SendU32(platform::SocketSlot& socket, std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 24)};
  SendBytes(socket, bytes, 4);
}

// The highest camera index below `limit` whose bit is in `mask`; -1 when none is.
int HighestSelected(std::uint8_t mask, int limit) {
  for (int c = limit - 1; c >= 0; --c) {
    if (mask & (1u << c)) return c;
  }
  return -1;
}

}  // namespace

PhoneLink::Conversation PhoneLink::StreamConversation() {
  if (!PasswordAccepted(m_sockStream)) return Conversation::PasswordRefused;
  if (!ReadStreamParams()) return Conversation::Ended;
  owner->SetLamp(kStreamingLamp, LampColor::Green);
  owner->SetLamp(kListeningLamp, LampColor::Grey);
  std::string token;
  while (!stopStream) {
    RecvText(m_sockStream, token);
    if (token == "KEEPAL") continue;
    if (token == "SENDREFFR") {
      SendReferenceFrames();
    } else if (token == "SENDFRAME") {
      FrameLoop();
    } else if (token == "STREAM") {
      alert = true;
      owner->SetLamp(kStreamingLamp, LampColor::Green);
    } else {
      break;
    }
  }
  return Conversation::Ended;
}

bool PhoneLink::ReadStreamParams() {
  const std::uint8_t widthCode = RecvByte(m_sockStream);
  const std::uint8_t heightCode = RecvByte(m_sockStream);
  thresholdPercent = RecvByte(m_sockStream);
  qualityPercent = RecvByte(m_sockStream);
  quantStep = RecvByte(m_sockStream);
  const std::uint8_t mask = RecvByte(m_sockStream);
  const PictureSize size = DecodePictureSize(widthCode, heightCode);
  width = size.width;
  height = size.height;
  if (mask == 0) {
    multiCamera = false;
  } else {
    multiCamera = true;
    cameraMask = mask & 0x3F;
  }
  // Pictures the encoders cannot hold end the conversation before anything is encoded.
  const std::int64_t bytes = static_cast<std::int64_t>(width) * height * 3;
  return width > 0 && height > 0 && quantStep > 0 &&
         bytes <= static_cast<std::int64_t>(imaging::kMaxFrameBytes);
}

void PhoneLink::EncodeReferenceFrame(int camera) {
  FrameEncoder& encoder = *encoders[static_cast<std::size_t>(camera)];
  const LinkSettings settings = owner->CurrentLinkSettings();
  encoder.m_width = width;
  encoder.m_height = height;
  encoder.m_quality = static_cast<std::int32_t>(qualityPercent / 100.0 * settings.EncodingQuality * 0.95);
  encoder.m_byteCount = width * height * 3;
  encoder.m_threshold = thresholdPercent / 100.0;
  encoder.m_step = quantStep;
  const int source = multiCamera ? camera : selectedCamera.load();
  // A camera that gives no picture leaves the buffers as they were.
  if (std::unique_ptr<imaging::Picture> picture = owner->CameraFrame(source, width, height)) {
    encoder.EncodeStartFrame(*picture, frameBody[static_cast<std::size_t>(camera)],
                             bodyLength[static_cast<std::size_t>(camera)], streamHeader, headerLength);
  }
  recordingFlag[static_cast<std::size_t>(camera)] = owner->IsCameraRecording(source) ? 1 : 0;
}

void PhoneLink::SendReferenceRecord(int camera, bool withIndex, std::uint32_t interval) {
  const auto c = static_cast<std::size_t>(camera);
  if (withIndex) SendByte(m_sockStream, static_cast<std::uint8_t>(camera));
  SendByte(m_sockStream, recordingFlag[c]);
  SendU32(m_sockStream, static_cast<std::uint32_t>(headerLength));
  SendBytes(m_sockStream, streamHeader.data(), headerLength);
  SendU32(m_sockStream, static_cast<std::uint32_t>(bodyLength[c]));
  SendBytes(m_sockStream, frameBody[c].data(), bodyLength[c]);
  SendU32(m_sockStream, interval);
  SendLineEnd(m_sockStream);
}

void PhoneLink::SendReferenceFrames() {
  // The main window may still be encoding into these buffers.
  WaitForFrameRequest();
  if (!multiCamera) {
    EncodeReferenceFrame(0);
    frameInterval = kReferenceInterval;
    SendReferenceRecord(0, false, kReferenceInterval * 900);
  } else {
    const std::uint8_t mask = cameraMask;
    const int last = HighestSelected(mask, kLinkCameras);
    for (int c = 0; c < kLinkCameras; ++c) {
      if (!(mask & (1u << c))) continue;
      EncodeReferenceFrame(c);
      frameInterval = kReferenceInterval;
      SendReferenceRecord(c, true, c == last ? kReferenceInterval * 900 : 0);
    }
  }
  sendCounter = 0;
  ackCounter = 0;
  lastFrameTick_ = platform::TickCount();
  PostFrameRequest();
}

void PhoneLink::PostFrameRequest() {
  frameReady.Reset();
  requestOutstanding_ = owner->PostLinkRequest(WM_FRAME_REQUEST, shared_from_this());
  // A main window that takes no more requests leaves nothing to wait for: end the connection.
  if (!requestOutstanding_) throw QRVSExceptionRestart();
}

void PhoneLink::WaitForFrameRequest() {
  if (!requestOutstanding_) return;
  frameReady.Wait();
  requestOutstanding_ = false;
}

void PhoneLink::FrameLoop() {
  streaming = true;
  // A loop started before any reference frame has nothing in flight yet: ask for a frame first.
  if (!requestOutstanding_) PostFrameRequest();
  while (streaming) {
    WaitForFrameRequest();
    if (stopStream) throw QRVSExceptionRestart();
    const std::uint32_t lag = FrameLag(sendCounter, ackCounter);
    if (lag > kMaxUnacknowledged) throw QRVSExceptionRestart();
    frameInterval = NextFrameInterval(frameInterval, lag, phoneFrameRate,
                                      owner->MinimumFrameInterval());
    const std::uint32_t elapsed = platform::TickCount() - lastFrameTick_;
    if (elapsed < frameInterval && stopping_.Wait(frameInterval - elapsed)) {
      throw QRVSExceptionRestart();
    }
    lastFrameTick_ = platform::TickCount();
    SendFrameRecords();
    PostFrameRequest();
  }
}

void PhoneLink::SendFrameRecord(int camera, bool withIndex, std::uint32_t interval) {
  const auto c = static_cast<std::size_t>(camera);
  if (withIndex) SendByte(m_sockStream, static_cast<std::uint8_t>(camera));
  SendByte(m_sockStream, recordingFlag[c]);
  SendByte(m_sockStream, frameKind[c]);
  SendU32(m_sockStream, static_cast<std::uint32_t>(bodyLength[c]));
  SendBytes(m_sockStream, frameBody[c].data(), bodyLength[c]);
  SendU32(m_sockStream, interval);
  SendU16(m_sockStream, sendCounter);
  SendLineEnd(m_sockStream);
  sendCounter = NextFrameNumber(sendCounter);
}

void PhoneLink::SendFrameRecords() {
  const std::uint32_t interval = frameInterval * 900;
  if (!multiCamera) {
    SendFrameRecord(0, false, interval);
    return;
  }
  const int count = owner->CameraCount();
  if (count == 0) throw QRVSExceptionRestart();
  const std::uint8_t mask = cameraMask;
  int last = HighestSelected(mask, count);
  if (last < 0) last = count - 1;
  for (int c = 0; c < count && c < kLinkCameras; ++c) {
    if (mask & (1u << c)) SendFrameRecord(c, true, c == last ? interval : 0);
  }
}

void PhoneLink::EncodeFollowingFrames() {
  if (!multiCamera) {
    const int camera = selectedCamera;
    FrameEncoder& encoder = *encoders[0];
    std::unique_ptr<imaging::Picture> picture =
        owner->CameraFrame(camera, encoder.m_width, encoder.m_height);
    // A camera that gives no picture has the previous body sent again.
    if (picture) {
      encoder.EncodeNextFrame(*picture, frameBody[0], bodyLength[0], frameKind[0]);
      recordingFlag[0] = owner->IsCameraRecording(camera) ? 1 : 0;
    }
  } else {
    const std::uint8_t mask = cameraMask;
    const int count = owner->CameraCount();
    for (int c = 0; c < count && c < kLinkCameras; ++c) {
      if (!(mask & (1u << c))) continue;
      const auto i = static_cast<std::size_t>(c);
      FrameEncoder& encoder = *encoders[i];
      std::unique_ptr<imaging::Picture> picture =
          owner->CameraFrame(c, encoder.m_width, encoder.m_height);
      if (!picture) break;
      encoder.EncodeNextFrame(*picture, frameBody[i], bodyLength[i], frameKind[i]);
      recordingFlag[i] = owner->IsCameraRecording(c) ? 1 : 0;
    }
  }
  frameReady.Set();
}

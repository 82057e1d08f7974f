// The streaming channel: the phone's picture parameters, reference frames with the stream
// header, and the frame loop that sends following frames at the pace of the acknowledgements.
#include <string>

#include "link/channel_io.h"
#include "link/frame_pace.h"
#include "link/link_exceptions.h"
#include "link/link_messages.h"
#include "link/link_socket.h"
#include "link/phone_link.h"
#include "link/phone_server.h"

PhoneLink::Conversation PhoneLink::StreamConversation(bool admitted) {
  if (!PasswordAccepted(Channel::Stream, admitted)) return Conversation::PasswordRefused;
  if (!ReadStreamParams()) return Conversation::Ended;
  owner->SetLamp(kStreamingLamp, LampColor::Green);
  owner->SetLamp(kListeningLamp, LampColor::Grey);
  std::string token;
  while (!stopStream) {
    RecvText(channels.m_sockStream, token);
    if (token == wire::kKeepAlive) continue;
    if (token == wire::kSendReference) {
      SendReferenceFrames();
    } else if (token == wire::kSendFrames) {
      FrameLoop();
    } else if (token == wire::kStream) {
      standby.EndWatch();
      owner->SetLamp(kStreamingLamp, LampColor::Green);
    } else {
      break;
    }
  }
  return Conversation::Ended;
}

bool PhoneLink::ReadStreamParams() {
  wire::StreamParams params;
  SocketSource source(channels.m_sockStream);
  wire::ReadStreamParams(source, params);
  // Pictures the encoders cannot hold end the conversation before anything is encoded.
  return stream.TakeParams(params);
}

void PhoneLink::EncodeReferenceFrame(int slot) {
  const auto c = static_cast<std::size_t>(slot);
  stream.SetUpEncoder(slot, owner->CurrentLinkSettings().EncodingQuality);
  const int source = stream.SourceCamera(slot);
  // A camera that gives no picture leaves the buffers as they were.
  if (std::unique_ptr<imaging::Picture> picture = owner->CameraFrame(source, stream.width, stream.height)) {
    stream.encoders[c]->EncodeStartFrame(*picture, stream.frameBody[c], stream.bodyLength[c],
                                         stream.streamHeader, stream.headerLength);
  }
  stream.recordingFlag[c] = owner->IsCameraRecording(source) ? 1 : 0;
}

void PhoneLink::SendReferenceFrames() {
  // The main window may still be encoding into these buffers.
  WaitForFrameRequest();
  const auto send = [this](int slot, std::uint32_t interval) {
    wire::Writer out(stream.recordBuffer);
    wire::WriteReferenceRecord(out, stream.ReferenceRecord(slot, interval));
    SendWritten(channels.m_sockStream, out);
  };
  if (!stream.multiCamera) {
    EncodeReferenceFrame(0);
    send(0, kReferenceInterval * 900);
  } else {
    const std::uint8_t mask = stream.cameraMask;
    const int last = HighestSelectedCamera(mask, kLinkCameras);
    for (int c = 0; c < kLinkCameras; ++c) {
      if (!(mask & (1u << c))) continue;
      EncodeReferenceFrame(c);
      send(c, c == last ? kReferenceInterval * 900 : 0);
    }
  }
  pace.Restart();
  pace.lastFrameTick = timings_.clock->TickCount();
  PostFrameRequest();
}

void PhoneLink::PostFrameRequest() {
  stream.frameReady.Reset();
  // Stop sets the flag before the event: a stop whose event this reset cleared is seen here.
  if (stopStream) throw QRVSExceptionRestart();
  requestOutstanding_ = owner->PostLinkRequest(WM_FRAME_REQUEST, shared_from_this());
  // A main window that takes no more requests leaves nothing to wait for: end the connection.
  if (!requestOutstanding_) throw QRVSExceptionRestart();
}

void PhoneLink::WaitForFrameRequest() {
  if (!requestOutstanding_) return;
  stream.frameReady.Wait();
  requestOutstanding_ = false;
}

void PhoneLink::FrameLoop() {
  pace.streaming = true;
  // A loop started before any reference frame has nothing in flight yet: ask for a frame first.
  if (!requestOutstanding_) PostFrameRequest();
  while (pace.streaming) {
    WaitForFrameRequest();
    // A pass may send nothing (a camera mask that names no camera there is), so the loop looks
    // for itself whether the phone has gone, or the command channel has closed both channels.
    if (stopStream || ConnectionGone(channels.m_sockStream)) throw QRVSExceptionRestart();
    if (pace.Lag() > kMaxUnacknowledged) throw QRVSExceptionRestart();
    const std::uint32_t interval = pace.Adapt(owner->MinimumFrameInterval());
    const std::uint32_t elapsed = timings_.clock->TickCount() - pace.lastFrameTick;
    if (elapsed < interval && timings_.clock->WaitFor(interval - elapsed, released_[ChannelIndex(Channel::Stream)])) {
      throw QRVSExceptionRestart();
    }
    pace.lastFrameTick = timings_.clock->TickCount();
    SendFrameRecords();
    PostFrameRequest();
  }
}

void PhoneLink::SendFrameRecord(int slot, std::uint32_t interval) {
  wire::Writer out(stream.recordBuffer);
  wire::WriteFrameRecord(out, stream.FrameRecord(slot, interval, pace.TakeFrameNumber()));
  SendWritten(channels.m_sockStream, out);
}

void PhoneLink::SendFrameRecords() {
  const std::uint32_t interval = pace.frameInterval * 900;
  if (!stream.multiCamera) {
    SendFrameRecord(0, interval);
    return;
  }
  const int count = owner->CameraCount();
  if (count == 0) throw QRVSExceptionRestart();
  const std::uint8_t mask = stream.cameraMask;
  int last = HighestSelectedCamera(mask, count);
  if (last < 0) last = count - 1;
  for (int c = 0; c < count && c < kLinkCameras; ++c) {
    if (mask & (1u << c)) SendFrameRecord(c, c == last ? interval : 0);
  }
}

void PhoneLink::EncodeFollowingFrames() {
  if (!stream.multiCamera) {
    const int camera = stream.selectedCamera;
    FrameEncoder& encoder = *stream.encoders[0];
    std::unique_ptr<imaging::Picture> picture =
        owner->CameraFrame(camera, encoder.m_width, encoder.m_height);
    // A camera that gives no picture has the previous body sent again.
    if (picture) {
      encoder.EncodeNextFrame(*picture, stream.frameBody[0], stream.bodyLength[0], stream.frameKind[0]);
      stream.recordingFlag[0] = owner->IsCameraRecording(camera) ? 1 : 0;
    }
  } else {
    const std::uint8_t mask = stream.cameraMask;
    const int count = owner->CameraCount();
    for (int c = 0; c < count && c < kLinkCameras; ++c) {
      if (!(mask & (1u << c))) continue;
      const auto i = static_cast<std::size_t>(c);
      FrameEncoder& encoder = *stream.encoders[i];
      std::unique_ptr<imaging::Picture> picture =
          owner->CameraFrame(c, encoder.m_width, encoder.m_height);
      if (!picture) break;
      encoder.EncodeNextFrame(*picture, stream.frameBody[i], stream.bodyLength[i], stream.frameKind[i]);
      stream.recordingFlag[i] = owner->IsCameraRecording(c) ? 1 : 0;
    }
  }
  stream.frameReady.Set();
}

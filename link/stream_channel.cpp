// The streaming channel: the phone's picture parameters, reference frames with the stream
// header, and the frame loop that sends following frames at the pace of the acknowledgements.
#include <string>

#include "link/channel_io.h"
#include "link/frame_pace.h"
#include "link/link_exceptions.h"
#include "link/link_socket.h"
#include "link/phone_link.h"
#include "link/phone_server.h"
#include "platform/clock.h"

namespace {

// Tells the cameras, when it goes, that the phone wants no pictures for now.
class WatchesReleased {
 public:
  explicit WatchesReleased(StreamState& stream) : stream_(stream) {}
  ~WatchesReleased() { stream_.ReleaseWatches(); }
  WatchesReleased(const WatchesReleased&) = delete;
  WatchesReleased& operator=(const WatchesReleased&) = delete;

 private:
  StreamState& stream_;
};

}  // namespace

PhoneLink::Conversation PhoneLink::StreamConversation(bool admitted, std::stop_token stop) {
  if (!PasswordAccepted(Channel::Stream, admitted, stop)) return Conversation::PasswordRefused;
  if (!ReadStreamParams()) return Conversation::Ended;
  status_.SetStreaming(index, true);
  const WatchesReleased released(stream);
  std::string token;
  while (!stop.stop_requested()) {
    RecvText(channels.m_sockStream, token);
    if (token == wire::kKeepAlive) continue;
    if (token == wire::kSendReference) {
      SendReferenceFrames(stop);
    } else if (token == wire::kSendFrames) {
      FrameLoop(stop);
    } else if (token == wire::kStream) {
      standby.EndWatch();
      status_.SetStreaming(index, true);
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

void PhoneLink::EncodeReferenceFrame(int slot, std::stop_token stop) {
  stream.SetUpEncoder(slot, owner->CurrentLinkSettings().EncodingQuality);
  const int source = stream.SourceCamera(slot);
  const std::shared_ptr<FrameStore> store = owner->CameraStore(source);
  // Watched first: a camera nobody watched until now has not been asked for a picture yet, and a
  // camera just started may not have answered yet.
  stream.Watch(slot, store, kReferenceInterval);
  AwaitPicture(*store, stream.width, stream.height, [&stop] { return stop.stop_requested(); });
  stream.EncodeStartFrame(slot, store);
  stream.recordingFlag[static_cast<std::size_t>(slot)] = owner->IsCameraRecording(source) ? 1 : 0;
}

void PhoneLink::SendReferenceFrames(std::stop_token stop) {
  const auto send = [this](int slot, std::uint32_t interval) {
    wire::Writer out(stream.recordBuffer);
    wire::WriteReferenceRecord(out, stream.ReferenceRecord(slot, interval));
    SendWritten(channels.m_sockStream, out);
  };
  if (!stream.multiCamera) {
    EncodeReferenceFrame(0, stop);
    send(0, kReferenceInterval * 900);
  } else {
    const std::uint8_t mask = stream.cameraMask;
    const int last = HighestSelectedCamera(mask, resources::kCameras);
    for (int c = 0; c < resources::kCameras; ++c) {
      if (!(mask & (1u << c))) continue;
      EncodeReferenceFrame(c, stop);
      send(c, c == last ? kReferenceInterval * 900 : 0);
    }
  }
  pace.Restart();
  pace.lastFrameTick = timings_.clock->TickCount();
}

void PhoneLink::FrameLoop(std::stop_token stop) {
  pace.streaming = true;
  const WatchesReleased released(stream);
  while (pace.streaming) {
    // The next frame is made ready first, from the cameras' latest pictures, and the pace then
    // looks at the acknowledgements that came meanwhile.
    EncodeFollowingFrames(pace.frameInterval);
    // A pass may send nothing (a camera mask that names no camera there is), so the loop looks
    // for itself whether the phone has gone, or the command channel has closed both channels.
    if (stop.stop_requested() || ConnectionGone(channels.m_sockStream)) throw QRVSExceptionRestart();
    if (pace.Lag() > kMaxUnacknowledged) throw QRVSExceptionRestart();
    const std::uint32_t interval = pace.Adapt(owner->MinimumFrameInterval());
    const std::uint32_t elapsed = timings_.clock->TickCount() - pace.lastFrameTick;
    if (elapsed < interval && timings_.clock->WaitFor(interval - elapsed, stop)) {
      throw QRVSExceptionRestart();
    }
    // From the time the frame was due: a late wake-up must not slow the pace down.
    pace.lastFrameTick = platform::PacedTick(pace.lastFrameTick, interval, timings_.clock->TickCount());
    SendFrameRecords();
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
  for (int c = 0; c < count && c < resources::kCameras; ++c) {
    if (mask & (1u << c)) SendFrameRecord(c, c == last ? interval : 0);
  }
}

void PhoneLink::EncodeFollowingFrames(std::uint32_t intervalMs) {
  if (!stream.multiCamera) {
    const int camera = stream.selectedCamera;
    // A camera that gives no picture has the previous body sent again.
    if (stream.EncodeNextFrame(0, owner->CameraStore(camera), intervalMs)) {
      stream.recordingFlag[0] = owner->IsCameraRecording(camera) ? 1 : 0;
    }
    return;
  }
  const std::uint8_t mask = stream.cameraMask;
  const int count = owner->CameraCount();
  for (int c = 0; c < count && c < resources::kCameras; ++c) {
    if (!(mask & (1u << c))) continue;
    // A camera that gives no picture ends the pass; the others keep their previous bodies.
    if (!stream.EncodeNextFrame(c, owner->CameraStore(c), intervalMs)) break;
    stream.recordingFlag[static_cast<std::size_t>(c)] = owner->IsCameraRecording(c) ? 1 : 0;
  }
}

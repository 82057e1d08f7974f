#include "web/viewer_stream.h"

namespace web {

ViewerStream::ViewerStream(ViewerSource& source, std::function<bool()> stopped)
    : source_(source), stopped_(std::move(stopped)) {}

bool ViewerStream::Take(const wire::StreamParams& params, int camera) {
  hasParams_ = state_.TakeParams(params);
  pending_ = Pending::None;
  if (!hasParams_) return false;
  if (!state_.multiCamera && camera >= 0) state_.SelectCamera(camera);
  return true;
}

int ViewerStream::NextSlot(int slot) const {
  if (!state_.multiCamera) return slot < 0 ? 0 : -1;
  const std::uint8_t mask = state_.cameraMask;
  const int limit = pending_ == Pending::Frames ? cameraLimit_ : resources::kCameras;
  for (int c = slot + 1; c < limit && c < resources::kCameras; ++c) {
    if (mask & (1u << c)) return c;
  }
  return -1;
}

void ViewerStream::EncodeReferenceFrame(int slot) {
  state_.SetUpEncoder(slot, source_.EncodingQuality());
  const int camera = state_.SourceCamera(slot);
  const std::shared_ptr<FrameStore> store = source_.CameraStore(camera);
  // Watched first: a camera nobody watched until now has not been asked for a picture yet, and a
  // camera just started may not have answered yet.
  state_.Watch(slot, store, kReferenceInterval);
  AwaitPicture(*store, state_.width, state_.height, stopped_);
  state_.EncodeStartFrame(slot, store);
  state_.recordingFlag[static_cast<std::size_t>(slot)] = source_.IsCameraRecording(camera) ? 1 : 0;
}

void ViewerStream::PrepareReferenceFrames() {
  if (!hasParams_) return;
  pending_ = Pending::Reference;
  slot_ = -1;
  last_ = state_.multiCamera ? HighestSelectedCamera(state_.cameraMask, resources::kCameras) : 0;
  pace.Restart();
}

void ViewerStream::PrepareFollowingFrames(std::uint32_t intervalMs) {
  if (!hasParams_) return;
  pending_ = Pending::Frames;
  slot_ = -1;
  if (!state_.multiCamera) {
    cameraLimit_ = 1;
    last_ = 0;
    const int camera = state_.selectedCamera;
    // A camera that gives no picture has the previous body sent again.
    if (state_.EncodeNextFrame(0, source_.CameraStore(camera), intervalMs)) {
      state_.recordingFlag[0] = source_.IsCameraRecording(camera) ? 1 : 0;
    }
    return;
  }
  cameraLimit_ = source_.CameraCount();
  last_ = HighestSelectedCamera(state_.cameraMask, cameraLimit_);
  if (last_ < 0) last_ = cameraLimit_ - 1;
  for (int c = NextSlot(-1); c >= 0; c = NextSlot(c)) {
    // A camera that gives no picture ends the pass; the others keep their previous bodies.
    if (!state_.EncodeNextFrame(c, source_.CameraStore(c), intervalMs)) break;
    state_.recordingFlag[static_cast<std::size_t>(c)] = source_.IsCameraRecording(c) ? 1 : 0;
  }
}

std::span<const std::uint8_t> ViewerStream::NextRecord() {
  if (pending_ == Pending::None) return {};
  slot_ = NextSlot(slot_);
  if (slot_ < 0) {
    pending_ = Pending::None;
    return {};
  }
  wire::Writer out(state_.recordBuffer);
  if (pending_ == Pending::Reference) {
    EncodeReferenceFrame(slot_);
    wire::WriteReferenceRecord(out, state_.ReferenceRecord(slot_, slot_ == last_ ? kReferenceInterval * 900 : 0));
  } else {
    const std::uint32_t interval = slot_ == last_ ? pace.frameInterval * 900 : 0;
    wire::WriteFrameRecord(out, state_.FrameRecord(slot_, interval, pace.TakeFrameNumber()));
  }
  return out.Written();
}

}  // namespace web

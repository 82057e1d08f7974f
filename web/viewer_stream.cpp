#include "web/viewer_stream.h"

namespace web {

ViewerStream::ViewerStream(ViewerSource& source) : source_(source) {}

bool ViewerStream::Take(const wire::StreamParams& params, int camera) {
  hasParams_ = state_.TakeParams(params);
  pending_ = Pending::None;
  if (!hasParams_) return false;
  for (auto& picture : pictures_) {
    if (picture && (picture->Width() != state_.width || picture->Height() != state_.height)) picture.reset();
  }
  if (!state_.multiCamera && camera >= 0) state_.SelectCamera(camera);
  return true;
}

imaging::Picture* ViewerStream::PictureOf(int slot) {
  auto& picture = pictures_[static_cast<std::size_t>(slot)];
  if (!picture) picture = imaging::Picture::Create(state_.width, state_.height);
  return picture.get();
}

int ViewerStream::NextSlot(int slot) const {
  if (!state_.multiCamera) return slot < 0 ? 0 : -1;
  const std::uint8_t mask = state_.cameraMask;
  const int limit = pending_ == Pending::Frames ? cameraLimit_ : kLinkCameras;
  for (int c = slot + 1; c < limit && c < kLinkCameras; ++c) {
    if (mask & (1u << c)) return c;
  }
  return -1;
}

void ViewerStream::EncodeReferenceFrame(int slot) {
  const auto c = static_cast<std::size_t>(slot);
  state_.SetUpEncoder(slot, source_.EncodingQuality());
  const int camera = state_.SourceCamera(slot);
  imaging::Picture* picture = PictureOf(slot);
  // A camera that gives no picture leaves the buffers as they were.
  if (picture != nullptr && source_.CopyFrame(camera, *picture)) {
    state_.encoders[c]->EncodeStartFrame(*picture, state_.frameBody[c], state_.bodyLength[c], state_.streamHeader,
                                         state_.headerLength);
  }
  state_.recordingFlag[c] = source_.IsCameraRecording(camera) ? 1 : 0;
}

void ViewerStream::PrepareReferenceFrames() {
  if (!hasParams_) return;
  pending_ = Pending::Reference;
  slot_ = -1;
  last_ = state_.multiCamera ? HighestSelectedCamera(state_.cameraMask, kLinkCameras) : 0;
  pace.Restart();
}

void ViewerStream::PrepareFollowingFrames() {
  if (!hasParams_) return;
  pending_ = Pending::Frames;
  slot_ = -1;
  if (!state_.multiCamera) {
    cameraLimit_ = 1;
    last_ = 0;
  } else {
    cameraLimit_ = source_.CameraCount();
    last_ = HighestSelectedCamera(state_.cameraMask, cameraLimit_);
    if (last_ < 0) last_ = cameraLimit_ - 1;
  }
  for (int slot = NextSlot(-1); slot >= 0; slot = NextSlot(slot)) {
    const auto c = static_cast<std::size_t>(slot);
    const int camera = state_.SourceCamera(slot);
    imaging::Picture* picture = PictureOf(slot);
    // A camera that gives no picture has its previous body sent again; in multi-camera
    // streaming the cameras after it keep theirs too, as a phone's do.
    if (picture == nullptr || !source_.CopyFrame(camera, *picture)) {
      if (state_.multiCamera) break;
      continue;
    }
    state_.encoders[c]->EncodeNextFrame(*picture, state_.frameBody[c], state_.bodyLength[c], state_.frameKind[c]);
    state_.recordingFlag[c] = source_.IsCameraRecording(camera) ? 1 : 0;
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

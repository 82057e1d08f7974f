#include "link/stream_state.h"

#include <algorithm>
#include <cstring>

#include "imaging/frame_limits.h"

namespace {

// The frame's picture at the encoder's size, which `work` must have; none when there is none.
std::shared_ptr<const imaging::Picture> ForEncoder(FrameStore& store, const FrameStore::Frame& frame,
                                                   const FrameEncoder& encoder, const imaging::Picture* work) {
  if (!frame.picture || !work || work->Width() != encoder.m_width || work->Height() != encoder.m_height) {
    return nullptr;
  }
  return store.Scaled(frame, encoder.m_width, encoder.m_height);
}

}  // namespace

int HighestSelectedCamera(std::uint8_t mask, int limit) {
  for (int c = limit - 1; c >= 0; --c) {
    if (mask & (1u << c)) return c;
  }
  return -1;
}

void AwaitPicture(FrameStore& store, int width, int height, const std::function<bool()>& stopped) {
  for (std::uint32_t waited = 0; !store.Settled() && waited < kFirstPictureWaitMs && !stopped(); waited += kStopLookMs) {
    store.WaitSettled(kStopLookMs);
  }
  const auto enlarged = [&](const FrameStore::Frame& frame) {
    return frame.picture && frame.live && !frame.whole &&
           (frame.picture->Width() < width || frame.picture->Height() < height);
  };
  FrameStore::Frame frame = store.Latest();
  for (std::uint32_t waited = 0; enlarged(frame) && waited < kLargerPictureWaitMs && !stopped(); waited += kStopLookMs) {
    store.WaitForNewer(frame.sequence, kStopLookMs);
    frame = store.Latest();
  }
}

StreamState::StreamState() {
  for (auto& encoder : encoders) encoder = std::make_unique<FrameEncoder>();
}

bool StreamState::TakeParams(const wire::StreamParams& params) {
  thresholdPercent = params.thresholdPercent;
  qualityPercent = params.qualityPercent;
  quantStep = params.quantStep;
  const wire::PictureSize size = params.Size();
  width = size.width;
  height = size.height;
  if (params.cameraMask == 0) {
    multiCamera = false;
  } else {
    multiCamera = true;
    cameraMask = params.cameraMask & 0x3F;
  }
  const std::int64_t bytes = static_cast<std::int64_t>(width) * height * 3;
  if (width <= 0 || height <= 0 || quantStep == 0 ||
      bytes > static_cast<std::int64_t>(imaging::kMaxFrameBytes)) {
    return false;
  }
  if (!work || work->Width() != width || work->Height() != height) work = imaging::Picture::Create(width, height);
  return work != nullptr;
}

void StreamState::SetUpEncoder(int slot, std::int32_t encodingQuality) {
  FrameEncoder& encoder = *encoders[static_cast<std::size_t>(slot)];
  encoder.m_width = width;
  encoder.m_height = height;
  // The encoder takes 1 to 100 only: a quality byte of 126 or more asks for more at the default
  // EncodingQuality of 85, and a byte of 0 for nothing.
  const auto quality = static_cast<std::int32_t>(qualityPercent / 100.0 * encodingQuality * 0.95);
  encoder.m_quality = std::clamp(quality, 1, 100);
  encoder.m_byteCount = width * height * 3;
  encoder.m_threshold = thresholdPercent / 100.0;
  encoder.m_step = quantStep;
}

wire::ReferenceRecordFields StreamState::ReferenceRecord(int slot, std::uint32_t interval) const {
  const auto c = static_cast<std::size_t>(slot);
  return {multiCamera ? slot : wire::kSingleCamera, recordingFlag[c],
          std::span(streamHeader).first(static_cast<std::size_t>(headerLength)),
          std::span(frameBody[c]).first(static_cast<std::size_t>(bodyLength[c])), interval};
}

wire::FrameRecordFields StreamState::FrameRecord(int slot, std::uint32_t interval,
                                                 std::uint16_t number) const {
  const auto c = static_cast<std::size_t>(slot);
  return {multiCamera ? slot : wire::kSingleCamera, recordingFlag[c], frameKind[c],
          std::span(frameBody[c]).first(static_cast<std::size_t>(bodyLength[c])), interval, number};
}

void StreamState::Watch(int slot, const std::shared_ptr<FrameStore>& store, std::uint32_t intervalMs) {
  const FrameEncoder& encoder = *encoders[static_cast<std::size_t>(slot)];
  watches[static_cast<std::size_t>(slot)].Watch(store, encoder.m_width, encoder.m_height, intervalMs);
}

void StreamState::EncodeStartFrame(int slot, const std::shared_ptr<FrameStore>& store) {
  const auto c = static_cast<std::size_t>(slot);
  FrameEncoder& encoder = *encoders[c];
  const FrameStore::Frame frame = store->Take();
  const auto picture = ForEncoder(*store, frame, encoder, work.get());
  if (!picture) return;
  // The store's picture is shared: the encoder changes a copy.
  std::memcpy(work->Bits(), picture->Bits(), picture->ByteCount());
  if (FAILED(encoder.EncodeStartFrame(*work, frameBody[c], bodyLength[c], streamHeader, headerLength))) {
    return;
  }
  // Sent again for a camera without a new picture, the start frame's body is a full frame.
  frameKind[c] = imaging::kFullFrame;
  encodedFrom[c] = store;
  encodedSequence[c] = frame.sequence;
}

bool StreamState::EncodeNextFrame(int slot, const std::shared_ptr<FrameStore>& store,
                                  std::uint32_t intervalMs) {
  const auto c = static_cast<std::size_t>(slot);
  FrameEncoder& encoder = *encoders[c];
  Watch(slot, store, intervalMs);
  const FrameStore::Frame frame = store->Take();
  if (!frame.picture) return false;
  if (encodedFrom[c].lock() == store && frame.sequence == encodedSequence[c]) return true;
  const auto picture = ForEncoder(*store, frame, encoder, work.get());
  if (!picture) return false;
  // Quantised into the work picture as it is read: the store's picture is shared.
  encoder.EncodeNextFrame(*picture, *work, frameBody[c], bodyLength[c], frameKind[c]);
  encodedFrom[c] = store;
  encodedSequence[c] = frame.sequence;
  return true;
}

void StreamState::ReleaseWatches() {
  for (FrameWatch& watch : watches) watch.Reset();
}

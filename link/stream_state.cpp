#include "link/stream_state.h"

#include <algorithm>

#include "imaging/frame_limits.h"

int HighestSelectedCamera(std::uint8_t mask, int limit) {
  for (int c = limit - 1; c >= 0; --c) {
    if (mask & (1u << c)) return c;
  }
  return -1;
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
  return width > 0 && height > 0 && quantStep > 0 &&
         bytes <= static_cast<std::int64_t>(imaging::kMaxFrameBytes);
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

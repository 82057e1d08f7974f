#include "imaging/frame_encoder.h"

#include <cmath>
#include <cstring>

#include "imaging/pixel_kernels.h"
#include "platform/message_box.h"

using imaging::Picture;

std::size_t StreamHeaderLength(std::span<const std::uint8_t> jpeg) {
  for (std::size_t p = 0; p + 1 < jpeg.size(); ++p) {
    if (jpeg[p] == 0xFF && jpeg[p + 1] == 0xDA) return p + 2;
  }
  return jpeg.size();
}

bool FrameEncoder::Accepts(const Picture& frame) const {
  const bool settingsValid = m_width > 0 && m_height > 0 && m_step >= 1 && m_byteCount > 0 &&
                             static_cast<std::size_t>(m_byteCount) <= imaging::kMaxFrameBytes &&
                             static_cast<std::int64_t>(m_width) * m_height * 3 == m_byteCount;
  if (!settingsValid) {
    ServerMessageBox("Error converting frame.");
    return false;
  }
  // A frame of another size cannot be taken as this stream's picture: refused without a box,
  // as a picture whose pixels cannot be reached.
  return frame.Width() == m_width && frame.Height() == m_height;
}

std::span<const std::uint8_t> FrameEncoder::Compress(const Picture& frame) {
  const auto jpeg = compressor_.Compress(frame, m_quality);
  // A JPEG must fit the stream block the decoder puts it in, header and body together.
  if (jpeg.empty() || jpeg.size() > imaging::kStreamBlockBytes) {
    ServerMessageBox("Error converting frame.");
    return {};
  }
  return jpeg;
}

HRESULT FrameEncoder::EncodeStartFrame(Picture& frame, std::span<std::uint8_t> bodyOut,
                                       std::int32_t& bodyLengthOut,
                                       std::span<std::uint8_t> headerOut,
                                       std::int32_t& headerLengthOut) {
  if (!Accepts(frame)) return E_FAIL;
  const std::size_t count = static_cast<std::size_t>(m_byteCount);
  imaging::QuantiseAndCompare(frame.Bits(), m_reference.data(), count, m_step);
  std::memcpy(m_reference.data(), frame.Bits(), count);

  const auto jpeg = Compress(frame);
  if (jpeg.empty()) return E_FAIL;
  const std::size_t header = StreamHeaderLength(jpeg);
  const std::size_t body = jpeg.size() - header;
  if (header > imaging::kMaxHeaderBytes || header > headerOut.size() || body > bodyOut.size()) {
    ServerMessageBox("Error converting frame.");
    return E_FAIL;
  }
  m_headerLength = static_cast<std::int32_t>(header);
  std::memcpy(headerOut.data(), jpeg.data(), header);
  if (body > 0) std::memcpy(bodyOut.data(), jpeg.data() + header, body);
  headerLengthOut = static_cast<std::int32_t>(header);
  bodyLengthOut = static_cast<std::int32_t>(body);
  streamWidth_ = m_width;
  streamHeight_ = m_height;
  streamQuality_ = m_quality;
  return S_OK;
}

HRESULT FrameEncoder::EncodeNextFrame(Picture& frame, std::span<std::uint8_t> bodyOut,
                                      std::int32_t& bodyLengthOut, std::uint8_t& kindOut) {
  return EncodeNextFrame(frame, frame, bodyOut, bodyLengthOut, kindOut);
}

HRESULT FrameEncoder::EncodeNextFrame(const Picture& source, Picture& frame, std::span<std::uint8_t> bodyOut,
                                      std::int32_t& bodyLengthOut, std::uint8_t& kindOut) {
  // A following frame belongs to the stream its start frame began.
  if (m_width != streamWidth_ || m_height != streamHeight_ || m_quality != streamQuality_) {
    return E_FAIL;
  }
  if (!Accepts(frame) || source.Width() != frame.Width() || source.Height() != frame.Height()) return E_FAIL;
  const std::size_t count = static_cast<std::size_t>(m_byteCount);
  const std::uint64_t sum =
      &source == &frame ? imaging::QuantiseAndCompare(frame.Bits(), m_reference.data(), count, m_step)
                        : imaging::QuantiseAndCompare(source.Bits(), frame.Bits(), m_reference.data(), count, m_step);
  // Not the root mean square: the root of the whole sum, divided by the byte count.
  const double e = std::sqrt(static_cast<double>(sum)) / static_cast<double>(count);
  std::uint8_t kind;
  if (e < m_threshold) {
    kind = imaging::kDifferenceFrame;
    imaging::MakeDifference(frame.Bits(), m_reference.data(), count);
  } else {
    kind = imaging::kFullFrame;
    std::memcpy(m_reference.data(), frame.Bits(), count);
  }

  const auto jpeg = Compress(frame);
  if (jpeg.empty()) return E_FAIL;
  const std::size_t header = static_cast<std::size_t>(m_headerLength);
  if (jpeg.size() < header || jpeg.size() - header > bodyOut.size()) {
    ServerMessageBox("Error converting frame.");
    return E_FAIL;
  }
  const std::size_t body = jpeg.size() - header;
  if (body > 0) std::memcpy(bodyOut.data(), jpeg.data() + header, body);
  bodyLengthOut = static_cast<std::int32_t>(body);
  kindOut = kind;
  return S_OK;
}

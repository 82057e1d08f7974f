#include "imaging/frame_decoder.h"

#include <cstring>

#include "imaging/pixel_kernels.h"
#include "platform/message_box.h"

using imaging::Picture;

void FrameDecoder::Report(const char* message) const {
  if (!m_quiet) ServerMessageBox("%s", message);
}

std::unique_ptr<Picture> FrameDecoder::Decode(std::span<const std::uint8_t> body) {
  const std::size_t header = static_cast<std::size_t>(m_headerLength);
  if (body.size() > imaging::kStreamBlockBytes - header) {
    Report("Error creating stream on frame decoding.");
    return nullptr;
  }
  const bool sizeValid = m_width > 0 && m_height > 0 && m_byteCount > 0 &&
                         static_cast<std::size_t>(m_byteCount) <= imaging::kMaxFrameBytes &&
                         static_cast<std::int64_t>(m_width) * m_height * 3 == m_byteCount;
  std::memcpy(block_.data(), m_header.data(), header);
  if (!body.empty()) std::memcpy(block_.data() + header, body.data(), body.size());
  const std::span<const std::uint8_t> jpeg(block_.data(), header + body.size());

  // The JPEG must announce exactly this stream's size before a picture is made for it.
  int width = 0;
  int height = 0;
  std::unique_ptr<Picture> picture;
  if (sizeValid && decompressor_.ReadSize(jpeg, width, height) && width == m_width &&
      height == m_height) {
    picture = Picture::Create(width, height);
  }
  if (!picture || !decompressor_.DecompressInto(jpeg, *picture)) {
    Report("Error opening image on frame decoding.");
    return nullptr;
  }
  return picture;
}

std::unique_ptr<Picture> FrameDecoder::DecodeStartFrame(std::span<const std::uint8_t> body,
                                                        std::span<const std::uint8_t> header) {
  if (header.size() > imaging::kMaxHeaderBytes) {
    Report("Error creating stream on frame decoding.");
    return nullptr;
  }
  // Kept even when the frame then fails to decode.
  if (!header.empty()) std::memcpy(m_header.data(), header.data(), header.size());
  m_headerLength = static_cast<std::int32_t>(header.size());

  auto picture = Decode(body);
  if (picture) std::memcpy(m_reference.data(), picture->Bits(), picture->ByteCount());
  return picture;
}

std::unique_ptr<Picture> FrameDecoder::DecodeNextFrame(std::span<const std::uint8_t> body,
                                                       std::uint8_t kind) {
  auto picture = Decode(body);
  if (!picture) return nullptr;
  if (kind != imaging::kDifferenceFrame) {
    std::memcpy(m_reference.data(), picture->Bits(), picture->ByteCount());
  } else {
    imaging::ApplyDifference(picture->Bits(), m_reference.data(), picture->ByteCount());
  }
  return picture;
}

// The encoding half of the differential JPEG frame codec: a stream begins with a start frame
// whose JPEG is cut into the stream header (up to and including the first start-of-scan marker
// FF DA) and a body; every following frame is a body and a kind, either a full frame that
// becomes the new reference or the JPEG of (current − reference) ÷ 4 + 128.
//
// The object is large (the reference is held inline): allocate it on the heap. One thread at a
// time may use it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "imaging/frame_limits.h"
#include "imaging/jpeg.h"
#include "imaging/picture.h"
#include "platform/result.h"

// The length of the stream header of a JPEG: up to and including the first FF DA pair, or the
// whole JPEG when it has none.
std::size_t StreamHeaderLength(std::span<const std::uint8_t> jpeg);

class FrameEncoder {
 public:
  FrameEncoder() = default;
  FrameEncoder(const FrameEncoder&) = delete;
  FrameEncoder& operator=(const FrameEncoder&) = delete;

  // Starts a stream: quantises the frame in place, keeps it as the reference, and writes the
  // stream header and the body. The caller keeps owning the frame.
  HRESULT EncodeStartFrame(imaging::Picture& frame, std::span<std::uint8_t> bodyOut,
                           std::int32_t& bodyLengthOut, std::span<std::uint8_t> headerOut,
                           std::int32_t& headerLengthOut);
  // Encodes the next frame of the stream as a full or a difference frame (kindOut 1 or 0). The
  // frame's pixels are changed in place: quantised, and for a difference frame replaced by the
  // difference picture.
  HRESULT EncodeNextFrame(imaging::Picture& frame, std::span<std::uint8_t> bodyOut,
                          std::int32_t& bodyLengthOut, std::uint8_t& kindOut);
  // The same for a frame that stays as it is (a camera's picture other readers share): its
  // quantised pixels go into `work`, a picture of the same size, in the pass that compares them,
  // and `work` is changed in its place.
  HRESULT EncodeNextFrame(const imaging::Picture& frame, imaging::Picture& work,
                          std::span<std::uint8_t> bodyOut, std::int32_t& bodyLengthOut,
                          std::uint8_t& kindOut);

  // Set by the owner before the start frame.
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  std::int32_t m_quality = 0;
  std::int32_t m_byteCount = 0;
  double m_threshold = 0.2;
  std::int32_t m_step = 4;
  // Kept by the encoder.
  std::int32_t m_headerLength = 0;
  std::array<std::uint8_t, imaging::kMaxFrameBytes> m_reference{};

 private:
  // True when the settings make a valid stream (otherwise after the message) and the frame has
  // the stream's size.
  bool Accepts(const imaging::Picture& frame) const;
  // The JPEG of the frame, or empty after the message.
  std::span<const std::uint8_t> Compress(const imaging::Picture& frame);

  imaging::JpegCompressor compressor_;
  // The size and quality of the running stream; a following frame must match them.
  std::int32_t streamWidth_ = 0;
  std::int32_t streamHeight_ = 0;
  std::int32_t streamQuality_ = -1;
};

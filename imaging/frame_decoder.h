// The decoding half of the differential JPEG frame codec: the stream header given with the
// start frame is kept and put in front of every following body; a difference frame is added to
// the reference, a full frame replaces it. Every input byte is treated as hostile: sizes are
// checked before anything is copied or allocated, and a bad frame gives no picture.
//
// The object is large (reference and stream block are held inline): allocate it on the heap.
// One thread at a time may use it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "imaging/frame_limits.h"
#include "imaging/jpeg.h"
#include "imaging/picture.h"

class FrameDecoder {
 public:
  FrameDecoder() = default;
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  // Keeps the stream header and decodes header + body: a new picture of width × height owned
  // by the caller, or none after the message.
  std::unique_ptr<imaging::Picture> DecodeStartFrame(std::span<const std::uint8_t> body,
                                                     std::span<const std::uint8_t> header);
  // Decodes the stored header + body; kind 0 is a difference frame, any other a full frame.
  std::unique_ptr<imaging::Picture> DecodeNextFrame(std::span<const std::uint8_t> body,
                                                    std::uint8_t kind);

  // Set by the owner before the start frame.
  std::int32_t m_width = 0;
  std::int32_t m_height = 0;
  std::int32_t m_byteCount = 0;
  // Set by an owner that has told its user of a failure already: failures give no picture
  // without their message.
  bool m_quiet = false;
  // Kept by the decoder.
  std::array<std::uint8_t, imaging::kMaxHeaderBytes> m_header{};
  std::int32_t m_headerLength = 0;
  std::array<std::uint8_t, imaging::kMaxFrameBytes> m_reference{};

 private:
  // The picture of the stored header followed by `body`, or none after the message.
  std::unique_ptr<imaging::Picture> Decode(std::span<const std::uint8_t> body);
  void Report(const char* message) const;

  imaging::JpegDecompressor decompressor_;
  std::array<std::uint8_t, imaging::kStreamBlockBytes> block_{};
};

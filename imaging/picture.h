// A picture in memory: BGR24, rows top to bottom, no padding between rows, so the first
// width × height × 3 bytes are the whole picture at every width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace imaging {

class Picture {
 public:
  // Large enough for any camera picture; keeps a hostile size from asking for gigabytes.
  static constexpr int kMaxDimension = 8192;
  // Zero bytes after the last row: the SIMD code of the scaler reads a little past the end of
  // its input, as FFmpeg's buffers allow.
  static constexpr std::size_t kTailPadding = 64;

  // A picture whose pixels the caller writes (their values are not set; the tail padding is
  // zero), or none when a side is not in 1 … kMaxDimension or memory runs out.
  static std::unique_ptr<Picture> Create(int width, int height);

  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  std::size_t Stride() const noexcept { return static_cast<std::size_t>(width_) * 3; }
  std::size_t ByteCount() const noexcept { return Stride() * static_cast<std::size_t>(height_); }

  // The pixels, readable and writable in place (the lock of the platform's bitmaps).
  std::uint8_t* Bits() noexcept { return pixels_.get(); }
  const std::uint8_t* Bits() const noexcept { return pixels_.get(); }

 private:
  Picture(int width, int height, std::unique_ptr<std::uint8_t[]> pixels)
      : width_(width), height_(height), pixels_(std::move(pixels)) {}

  int width_;
  int height_;
  std::unique_ptr<std::uint8_t[]> pixels_;
};

}  // namespace imaging

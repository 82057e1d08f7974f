// JPEG compression and decompression over libjpeg-turbo's TurboJPEG API. Each object keeps its
// library handle and its output buffer, so compressing frame after frame allocates nothing of
// its own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "imaging/picture.h"

namespace imaging {

// Baseline JPEG, 4:2:0, standard Huffman tables, a JFIF marker and nothing else: for one size
// and quality every output has the same bytes up to the start of scan.
class JpegCompressor {
 public:
  JpegCompressor();
  ~JpegCompressor();
  JpegCompressor(const JpegCompressor&) = delete;
  JpegCompressor& operator=(const JpegCompressor&) = delete;

  // The JPEG of `pixels` (BGR24, width × height) at a quality of 0 … 100 (0 acts as 1); empty on
  // failure. The bytes stay valid until the next call.
  std::span<const std::uint8_t> Compress(const std::uint8_t* pixels, int width, int height,
                                         int quality);
  std::span<const std::uint8_t> Compress(const Picture& picture, int quality) {
    return Compress(picture.Bits(), picture.Width(), picture.Height(), quality);
  }

 private:
  void* handle_;
  std::uint8_t* buffer_ = nullptr;
  unsigned long capacity_ = 0;
};

// Pictures from outside are refused before anything is decoded when they would cost more memory
// or time than any camera picture needs: more pixels than 4096 × 4096, or, for a progressive
// picture, whose whole coefficient image the decoder must hold while it reads the scans, more
// than 2048 × 2048.
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t{4096} * 4096;
inline constexpr std::int64_t kMaxProgressivePixels = std::int64_t{2048} * 2048;

// What a JPEG's headers announce.
struct JpegHeader {
  int width = 0;
  int height = 0;
  bool progressive = false;
  // Four components, CMYK or YCCK (Adobe's inverted CMYK).
  bool cmyk = false;
};

// True when the limits above let the picture be decoded.
bool WithinDecodeLimits(const JpegHeader& header);

class JpegDecompressor {
 public:
  JpegDecompressor();
  ~JpegDecompressor();
  JpegDecompressor(const JpegDecompressor&) = delete;
  JpegDecompressor& operator=(const JpegDecompressor&) = delete;

  // The picture size a JPEG's header announces; false when the header cannot be read.
  bool ReadSize(std::span<const std::uint8_t> jpeg, int& width, int& height);
  // The JPEG's headers up to its first scan; false when they cannot be read or name no frame.
  bool ReadHeader(std::span<const std::uint8_t> jpeg, JpegHeader& header);
  // Decodes a JPEG whose size, or one of its ReducedSize sizes, is exactly the picture's into
  // it; CMYK and YCCK pictures are converted to BGR. False on any error, on a picture beyond the
  // decode limits, and on a damaged stream that the library would only warn about (a truncated
  // body, for one).
  bool DecompressInto(std::span<const std::uint8_t> jpeg, Picture& picture);

 private:
  bool DecompressCmykInto(std::span<const std::uint8_t> jpeg, Picture& picture);
  // A header or picture that failed to decode leaves the instance unable to decode the next
  // good one (TurboJPEG 2.1), so a new instance takes its place.
  void Renew();

  void* handle_;
  // The four-byte pixels of a CMYK picture before they become BGR; kept for the next one unless
  // it grew large.
  std::vector<std::uint8_t> cmyk_;
};

// A new picture decoded from a JPEG no larger than maxWidth × maxHeight and within the decode
// limits; none otherwise or when the JPEG cannot be decoded. The size is checked before anything
// is allocated.
std::unique_ptr<Picture> DecodeJpeg(std::span<const std::uint8_t> jpeg, int maxWidth = Picture::kMaxDimension,
                                    int maxHeight = Picture::kMaxDimension);

// The size a width × height JPEG decodes to at the smallest of the decoder's fast reductions
// (1/2, 1/4, 1/8, done in the DCT) that still covers minWidth × minHeight; its own size when even
// 1/2 does not.
struct JpegSize {
  int width = 0;
  int height = 0;
};
JpegSize ReducedSize(int width, int height, int minWidth, int minHeight);

// DecodeJpeg at ReducedSize: cheaper than a full decode when the picture is wanted at half its
// size or less. Limits and failures as DecodeJpeg.
std::unique_ptr<Picture> DecodeJpegReduced(std::span<const std::uint8_t> jpeg, int minWidth,
                                           int minHeight, int maxWidth = Picture::kMaxDimension,
                                           int maxHeight = Picture::kMaxDimension);

}  // namespace imaging

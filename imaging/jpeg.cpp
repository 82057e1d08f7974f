#include "imaging/jpeg.h"

#include <turbojpeg.h>

#include <algorithm>

namespace imaging {

namespace {

constexpr int kSubsampling = TJSAMP_420;
// Stop at the first warning: a warning means damaged data, and hostile input then ends early.
constexpr int kDecodeFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;
// The reductions the decoder does in the DCT, largest first; 1/1 is the picture itself.
constexpr int kReductions[] = {1, 2, 4, 8};

// A side at 1/reduction, rounded up as the decoder rounds it.
constexpr int Reduced(int side, int reduction) { return (side + reduction - 1) / reduction; }

}  // namespace

JpegSize ReducedSize(int width, int height, int minWidth, int minHeight) {
  JpegSize size{width, height};
  for (const int reduction : kReductions) {
    const int w = Reduced(width, reduction);
    const int h = Reduced(height, reduction);
    if (w < minWidth || h < minHeight) break;
    size = {w, h};
  }
  return size;
}

namespace {

bool IsDecodedSize(int width, int height, const Picture& picture) {
  for (const int reduction : kReductions) {
    if (picture.Width() == Reduced(width, reduction) && picture.Height() == Reduced(height, reduction)) {
      return true;
    }
  }
  return false;
}

}  // namespace

JpegCompressor::JpegCompressor() : handle_(tjInitCompress()) {}

JpegCompressor::~JpegCompressor() {
  tjFree(buffer_);
  if (handle_) tjDestroy(handle_);
}

std::span<const std::uint8_t> JpegCompressor::Compress(const std::uint8_t* pixels, int width,
                                                       int height, int quality) {
  if (!handle_ || !pixels || width < 1 || height < 1 || quality < 0 || quality > 100) return {};
  // With NOREALLOC the library assumes a buffer of the worst-case size; grow it only for a
  // larger picture, so a stream of one size allocates once.
  const unsigned long needed = tjBufSize(width, height, kSubsampling);
  if (needed == static_cast<unsigned long>(-1)) return {};
  if (capacity_ < needed) {
    tjFree(buffer_);
    buffer_ = tjAlloc(static_cast<int>(needed));
    capacity_ = buffer_ ? needed : 0;
    if (!buffer_) return {};
  }
  unsigned char* out = buffer_;
  unsigned long size = capacity_;
  if (tjCompress2(handle_, pixels, width, 0, height, TJPF_BGR, &out, &size, kSubsampling,
                  std::max(quality, 1), TJFLAG_NOREALLOC) != 0) {
    return {};
  }
  return {out, size};
}

JpegDecompressor::JpegDecompressor() : handle_(tjInitDecompress()) {}

JpegDecompressor::~JpegDecompressor() {
  if (handle_) tjDestroy(handle_);
}

bool JpegDecompressor::ReadSize(std::span<const std::uint8_t> jpeg, int& width, int& height) {
  if (!handle_ || jpeg.empty()) return false;
  int subsampling = 0;
  int colorspace = 0;
  int w = 0;
  int h = 0;
  if (tjDecompressHeader3(handle_, jpeg.data(), jpeg.size(), &w, &h, &subsampling,
                          &colorspace) != 0) {
    Renew();
    return false;
  }
  width = w;
  height = h;
  return true;
}

bool JpegDecompressor::DecompressInto(std::span<const std::uint8_t> jpeg, Picture& picture) {
  int width = 0;
  int height = 0;
  if (!ReadSize(jpeg, width, height)) return false;
  if (!IsDecodedSize(width, height, picture)) return false;
  // Asked for a reduced size, the decoder reduces in the DCT.
  if (tjDecompress2(handle_, jpeg.data(), jpeg.size(), picture.Bits(), picture.Width(),
                    static_cast<int>(picture.Stride()), picture.Height(), TJPF_BGR, kDecodeFlags) == 0) {
    return true;
  }
  Renew();
  return false;
}

void JpegDecompressor::Renew() {
  if (handle_) tjDestroy(handle_);
  handle_ = tjInitDecompress();
}

std::unique_ptr<Picture> DecodeJpegReduced(std::span<const std::uint8_t> jpeg, int minWidth,
                                           int minHeight, int maxWidth, int maxHeight) {
  thread_local JpegDecompressor decompressor;
  int width = 0;
  int height = 0;
  if (!decompressor.ReadSize(jpeg, width, height)) return nullptr;
  if (width < 1 || height < 1 || width > maxWidth || height > maxHeight) return nullptr;
  const JpegSize size = ReducedSize(width, height, minWidth, minHeight);
  auto picture = Picture::Create(size.width, size.height);
  if (!picture || !decompressor.DecompressInto(jpeg, *picture)) return nullptr;
  return picture;
}

std::unique_ptr<Picture> DecodeJpeg(std::span<const std::uint8_t> jpeg, int maxWidth,
                                    int maxHeight) {
  // Nothing covers more than the full size, so no reduction is chosen.
  return DecodeJpegReduced(jpeg, Picture::kMaxDimension + 1, Picture::kMaxDimension + 1, maxWidth,
                           maxHeight);
}

}  // namespace imaging

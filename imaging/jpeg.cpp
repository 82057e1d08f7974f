#include "imaging/jpeg.h"

#include <turbojpeg.h>

#include <algorithm>
#include <optional>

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

// Whether the frame header (the first start-of-frame marker) is one of the progressive ones:
// SOF2, SOF6, SOF10 and SOF14, the only start-of-frame codes with 2 in their low bits. None when
// the markers cannot be followed to a frame header before the first scan.
std::optional<bool> ProgressiveFrame(std::span<const std::uint8_t> jpeg) {
  constexpr std::uint8_t kDht = 0xC4, kJpg = 0xC8, kDac = 0xCC;
  std::size_t at = 2;  // after the start of image, which the header reader has checked
  while (at + 1 < jpeg.size()) {
    if (jpeg[at] != 0xFF) return std::nullopt;
    const std::uint8_t marker = jpeg[at + 1];
    if (marker == 0xFF) {  // a fill byte
      ++at;
      continue;
    }
    at += 2;
    const bool standalone = marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7);
    if (standalone) continue;
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // end of image, or a scan
    if (marker >= 0xC0 && marker <= 0xCF && marker != kDht && marker != kJpg && marker != kDac) {
      return (marker & 0x03) == 0x02;
    }
    if (at + 1 >= jpeg.size()) return std::nullopt;
    const std::size_t length = static_cast<std::size_t>(jpeg[at]) << 8 | jpeg[at + 1];
    if (length < 2) return std::nullopt;
    at += length;
  }
  return std::nullopt;
}

// Adobe's CMYK as the decoder gives it, inverted (0 is full ink), to BGR: each colour is its
// component scaled by the black one, rounded as x * k / 255 rounds.
void CmykToBgr(const std::uint8_t* cmyk, std::size_t pixels, std::uint8_t* bgr) {
  const auto scaled = [](unsigned x, unsigned k) {
    const unsigned t = x * k + 128;
    return static_cast<std::uint8_t>((t + (t >> 8)) >> 8);
  };
  for (std::size_t i = 0; i < pixels; ++i, cmyk += 4, bgr += 3) {
    const unsigned k = cmyk[3];
    bgr[0] = scaled(cmyk[2], k);
    bgr[1] = scaled(cmyk[1], k);
    bgr[2] = scaled(cmyk[0], k);
  }
}

// A CMYK buffer larger than this is given back after its picture rather than kept.
constexpr std::size_t kKeptCmykBytes = std::size_t{8} << 20;

}  // namespace

bool WithinDecodeLimits(const JpegHeader& header) {
  const std::int64_t pixels = std::int64_t{header.width} * header.height;
  return pixels <= (header.progressive ? kMaxProgressivePixels : kMaxPicturePixels);
}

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
  JpegHeader header;
  if (!ReadHeader(jpeg, header)) return false;
  width = header.width;
  height = header.height;
  return true;
}

bool JpegDecompressor::ReadHeader(std::span<const std::uint8_t> jpeg, JpegHeader& header) {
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
  const std::optional<bool> progressive = ProgressiveFrame(jpeg);
  if (!progressive) return false;
  header = {w, h, *progressive, colorspace == TJCS_CMYK || colorspace == TJCS_YCCK};
  return true;
}

bool JpegDecompressor::DecompressInto(std::span<const std::uint8_t> jpeg, Picture& picture) {
  JpegHeader header;
  if (!ReadHeader(jpeg, header)) return false;
  if (!WithinDecodeLimits(header) || !IsDecodedSize(header.width, header.height, picture)) {
    return false;
  }
  if (header.cmyk) return DecompressCmykInto(jpeg, picture);
  // Asked for a reduced size, the decoder reduces in the DCT.
  if (tjDecompress2(handle_, jpeg.data(), jpeg.size(), picture.Bits(), picture.Width(),
                    static_cast<int>(picture.Stride()), picture.Height(), TJPF_BGR, kDecodeFlags) == 0) {
    return true;
  }
  Renew();
  return false;
}

// The library decodes four-component pictures only to CMYK: they are decoded into a buffer of
// their own and converted.
bool JpegDecompressor::DecompressCmykInto(std::span<const std::uint8_t> jpeg, Picture& picture) {
  const std::size_t pixels = static_cast<std::size_t>(picture.Width()) * picture.Height();
  cmyk_.resize(pixels * 4);
  const bool decoded = tjDecompress2(handle_, jpeg.data(), jpeg.size(), cmyk_.data(), picture.Width(),
                                     picture.Width() * 4, picture.Height(), TJPF_CMYK, kDecodeFlags) == 0;
  if (decoded) CmykToBgr(cmyk_.data(), pixels, picture.Bits());
  if (cmyk_.size() > kKeptCmykBytes) std::vector<std::uint8_t>().swap(cmyk_);
  if (!decoded) Renew();
  return decoded;
}

void JpegDecompressor::Renew() {
  if (handle_) tjDestroy(handle_);
  handle_ = tjInitDecompress();
}

std::unique_ptr<Picture> DecodeJpegReduced(std::span<const std::uint8_t> jpeg, int minWidth,
                                           int minHeight, int maxWidth, int maxHeight) {
  thread_local JpegDecompressor decompressor;
  JpegHeader header;
  if (!decompressor.ReadHeader(jpeg, header)) return nullptr;
  const int width = header.width;
  const int height = header.height;
  if (width < 1 || height < 1 || width > maxWidth || height > maxHeight) return nullptr;
  if (!WithinDecodeLimits(header)) return nullptr;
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

// The pictures for other programs: /snapshot.jpg and /mjpeg take "camera=N", and optionally
// "size=WxH" (scaled as a phone's picture is) and "quality=Q" (1 to 100).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "imaging/jpeg.h"
#include "imaging/picture.h"
#include "web/viewer_source.h"

namespace web {

struct PictureRequest {
  int camera = 0;
  int width = 0;
  int height = 0;
  int quality = 80;
};

inline constexpr int kLargestPictureSide = 4096;
// The fastest rate of the MJPEG stream.
inline constexpr std::uint32_t kMjpegIntervalMs = 100;

// Reads the query of `target`. False with an HTTP status (400 or 404) and a text otherwise. A
// missing size is the camera's own (320 x 240 while it has given no picture yet).
bool ParsePictureRequest(std::string_view target, ViewerSource& source, PictureRequest& out, int& status,
                         std::string& error);

// JPEGs of one camera's latest pictures at one size and quality, made in buffers reused from
// picture to picture.
class PictureCoder {
 public:
  explicit PictureCoder(const PictureRequest& request);
  // The JPEG of the camera's latest picture (valid until the next call); empty when the camera
  // gives none or the encoder fails.
  std::span<const std::uint8_t> Encode(ViewerSource& source);

 private:
  PictureRequest request_;
  std::unique_ptr<imaging::Picture> picture_;
  imaging::JpegCompressor compressor_;
};

}  // namespace web

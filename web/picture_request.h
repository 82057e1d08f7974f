// The pictures for other programs: /snapshot.jpg and /mjpeg take "camera=N", and optionally
// "size=WxH" (scaled as a phone's picture is) and "quality=Q" (1 to 100).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "capture/frame_store.h"
#include "imaging/jpeg.h"
#include "web/viewer_source.h"

namespace web {

struct PictureRequest {
  int camera = 0;
  // 0 × 0: the camera's own size.
  int width = 0;
  int height = 0;
  int quality = 80;
};

inline constexpr int kLargestPictureSide = 4096;
// The fastest rate of the MJPEG stream.
inline constexpr std::uint32_t kMjpegIntervalMs = 100;

// Reads the query of `target`. False with an HTTP status (400 or 404) and a text otherwise.
bool ParsePictureRequest(std::string_view target, ViewerSource& source, PictureRequest& out, int& status,
                         std::string& error);

// JPEGs of one camera's pictures at one size and quality. While it lives, the camera is told
// that it is watched this often (every `intervalMs`; 0: a single picture is wanted).
class PictureCoder {
 public:
  PictureCoder(ViewerSource& source, const PictureRequest& request, std::uint32_t intervalMs);

  struct Coded {
    std::span<const std::uint8_t> jpeg;  // valid until the next call; empty when there is none
    std::uint64_t sequence = 0;          // the picture's number in its camera's store
  };
  // The camera's latest picture once it has given one (waited for as a reference frame waits,
  // until `stopped`), unless it is numbered `after`: then nothing is encoded.
  Coded Encode(std::uint64_t after, const std::function<bool()>& stopped);

 private:
  PictureRequest request_;
  std::shared_ptr<FrameStore> store_;
  FrameWatch watch_;
  imaging::JpegCompressor compressor_;
};

}  // namespace web

#include "web/picture_request.h"

#include <charconv>

#include "web/request_checks.h"

namespace web {

namespace {

bool ParseInt(std::string_view text, int low, int high, int& out) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) return false;
  out = value;
  return true;
}

}  // namespace

bool ParsePictureRequest(std::string_view target, ViewerSource& source, PictureRequest& out, int& status,
                         std::string& error) {
  status = 400;
  out = PictureRequest{};
  if (const auto camera = QueryValue(target, "camera")) {
    if (!ParseInt(*camera, 0, 255, out.camera)) {
      error = "camera must be a camera number.";
      return false;
    }
  }
  if (out.camera >= source.CameraCount()) {
    status = 404;
    error = "There is no camera " + std::to_string(out.camera) + ".";
    return false;
  }
  if (const auto size = QueryValue(target, "size")) {
    const std::size_t x = size->find('x');
    if (x == std::string::npos || !ParseInt(std::string_view(*size).substr(0, x), 1, kLargestPictureSide, out.width) ||
        !ParseInt(std::string_view(*size).substr(x + 1), 1, kLargestPictureSide, out.height)) {
      error = "size must be WIDTHxHEIGHT, each from 1 to " + std::to_string(kLargestPictureSide) + ".";
      return false;
    }
  } else if (const std::optional<PictureSize> own = source.FrameSize(out.camera)) {
    out.width = own->width;
    out.height = own->height;
  } else {
    out.width = 320;
    out.height = 240;
  }
  if (const auto quality = QueryValue(target, "quality")) {
    if (!ParseInt(*quality, 1, 100, out.quality)) {
      error = "quality must be from 1 to 100.";
      return false;
    }
  }
  return true;
}

PictureCoder::PictureCoder(const PictureRequest& request)
    : request_(request), picture_(imaging::Picture::Create(request.width, request.height)) {}

std::span<const std::uint8_t> PictureCoder::Encode(ViewerSource& source) {
  if (!picture_ || !source.CopyFrame(request_.camera, *picture_)) return {};
  return compressor_.Compress(*picture_, request_.quality);
}

}  // namespace web

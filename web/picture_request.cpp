#include "web/picture_request.h"

#include <charconv>

#include "link/stream_state.h"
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
  }
  if (const auto quality = QueryValue(target, "quality")) {
    if (!ParseInt(*quality, 1, 100, out.quality)) {
      error = "quality must be from 1 to 100.";
      return false;
    }
  }
  return true;
}

PictureCoder::PictureCoder(ViewerSource& source, const PictureRequest& request, std::uint32_t intervalMs)
    : request_(request), store_(source.CameraStore(request.camera)) {
  if (intervalMs > 0) {
    watch_.Watch(store_, request.width, request.height, intervalMs);
  } else {
    store_->NoteReader(request.width, request.height);
  }
}

PictureCoder::Coded PictureCoder::Encode(std::uint64_t after, const std::function<bool()>& stopped) {
  AwaitPicture(*store_, request_.width, request_.height, stopped);
  const FrameStore::Frame frame = store_->Take();
  if (!frame.picture || (after != 0 && frame.sequence == after)) return {{}, frame.sequence};
  const int width = request_.width > 0 ? request_.width : frame.picture->Width();
  const int height = request_.height > 0 ? request_.height : frame.picture->Height();
  const std::shared_ptr<const imaging::Picture> picture = store_->Scaled(frame, width, height);
  if (!picture) return {{}, frame.sequence};
  return {compressor_.Compress(*picture, request_.quality), frame.sequence};
}

}  // namespace web

// The pictures of one streaming conversation: a frame decoder per camera, started by that
// camera's reference frame and fed its following frames.
#pragma once

#include <array>
#include <memory>

#include "imaging/frame_decoder.h"
#include "imaging/picture.h"
#include "link/wire_codec.h"

namespace phone {

inline constexpr int kStreamCameras = 6;

class StreamPictures {
 public:
  StreamPictures(int width, int height) : width_(width), height_(height) {}

  // The decoded picture, or none when the record names no camera the phone can watch, comes
  // before its camera's reference frame, or does not decode.
  std::unique_ptr<imaging::Picture> Reference(const wire::ReferenceRecord& record);
  std::unique_ptr<imaging::Picture> Frame(const wire::FrameRecord& record);

 private:
  FrameDecoder* DecoderOf(int camera, bool create);

  int width_;
  int height_;
  std::array<std::unique_ptr<FrameDecoder>, kStreamCameras> decoders_;
};

// A record's camera as the phone files it: single-camera records belong to slot 0.
inline int CameraSlot(int camera) { return camera < 0 ? 0 : camera; }

}  // namespace phone

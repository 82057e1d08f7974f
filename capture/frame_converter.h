// libv4lconvert over frames already in memory, with no device behind it: the conversion
// libv4l2 applies to a real device's frames, for scripted devices and benchmarks.
#pragma once

#include <linux/videodev2.h>

#include <cstddef>
#include <cstdint>

struct v4lconvert_data;

// A packed format: rows of width × bytes per pixel (2 for YUYV, 3 otherwise), no padding.
v4l2_pix_format PackedFormat(int width, int height, std::uint32_t pixelFormat);

class FrameConverter {
 public:
  FrameConverter();
  ~FrameConverter();
  FrameConverter(const FrameConverter&) = delete;
  FrameConverter& operator=(const FrameConverter&) = delete;

  // Converts a frame in `from` into `to`; the bytes written, or -1.
  int Convert(const v4l2_pix_format& from, const v4l2_pix_format& to, const std::uint8_t* source,
              std::size_t sourceBytes, std::uint8_t* target, std::size_t targetBytes);

 private:
  v4lconvert_data* data_;
};

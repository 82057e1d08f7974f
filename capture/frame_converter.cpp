#include "capture/frame_converter.h"

#include <libv4l-plugin.h>
#include <libv4lconvert.h>

#include <cerrno>
#include <cstring>

namespace {

// libv4lconvert asks the device what it is when it is set up; frames in memory answer for a
// plain capture device.
int AskedAboutTheDevice(void*, int, unsigned long request, void* arg) {
  if (request == VIDIOC_QUERYCAP) {
    auto* caps = static_cast<v4l2_capability*>(arg);
    std::memset(caps, 0, sizeof *caps);
    std::strcpy(reinterpret_cast<char*>(caps->driver), "memory");
    caps->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    caps->capabilities = caps->device_caps | V4L2_CAP_DEVICE_CAPS;
    return 0;
  }
  errno = EINVAL;
  return -1;
}
void* NoDevice(int) { return nullptr; }
void CloseNothing(void*) {}

const libv4l_dev_ops& MemoryOps() {
  static const libv4l_dev_ops ops = [] {
    libv4l_dev_ops o{};
    o.init = NoDevice;
    o.close = CloseNothing;
    o.ioctl = AskedAboutTheDevice;
    return o;
  }();
  return ops;
}

}  // namespace

v4l2_pix_format PackedFormat(int width, int height, std::uint32_t pixelFormat) {
  v4l2_pix_format pix{};
  pix.width = static_cast<std::uint32_t>(width);
  pix.height = static_cast<std::uint32_t>(height);
  pix.pixelformat = pixelFormat;
  pix.field = V4L2_FIELD_NONE;
  pix.bytesperline = static_cast<std::uint32_t>(width * (pixelFormat == V4L2_PIX_FMT_YUYV ? 2 : 3));
  pix.sizeimage = pix.bytesperline * pix.height;
  pix.colorspace = V4L2_COLORSPACE_SRGB;
  return pix;
}

FrameConverter::FrameConverter() : data_(v4lconvert_create_with_dev_ops(-1, nullptr, &MemoryOps())) {}

FrameConverter::~FrameConverter() {
  if (data_) v4lconvert_destroy(data_);
}

int FrameConverter::Convert(const v4l2_pix_format& from, const v4l2_pix_format& to, const std::uint8_t* source,
                            std::size_t sourceBytes, std::uint8_t* target, std::size_t targetBytes) {
  if (!data_) return -1;
  v4l2_format src{}, dst{};
  src.type = dst.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  src.fmt.pix = from;
  dst.fmt.pix = to;
  return v4lconvert_convert(data_, &src, &dst, const_cast<std::uint8_t*>(source), static_cast<int>(sourceBytes),
                            target, static_cast<int>(targetBytes));
}

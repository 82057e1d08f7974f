// The device operations over libv4l2: it converts whatever the device delivers into the pixel
// format asked for (BGR24 here), and maps its own buffers when it converts.
#pragma once

#include "capture/video_device_ops.h"

class V4L2DeviceOps final : public VideoDeviceOps {
 public:
  int Open(const std::string& path) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  void* Mmap(std::size_t length, int fd, std::int64_t offset) override;
  int Munmap(void* address, std::size_t length) override;
  int Poll(int fd, int timeoutMs) override;
  int Close(int fd) override;
  int Enumerate(std::vector<VideoNode>& nodes) override;

  static V4L2DeviceOps& Instance();
};

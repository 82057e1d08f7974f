#include "capture/v4l2_device_ops.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

// The number of a "videoN" entry of /dev, or -1 for any other name.
int NodeNumber(const std::string& name) {
  constexpr std::string_view kPrefix = "video";
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return -1;
  int number = -1;
  const char* first = name.data() + kPrefix.size();
  const char* last = name.data() + name.size();
  const auto [end, error] = std::from_chars(first, last, number);
  return error == std::errc() && end == last ? number : -1;
}

std::string FixedText(const std::uint8_t* bytes, std::size_t size) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  return std::string(text, strnlen(text, size));
}

std::string KernelNodeName(int number) {
  std::ifstream file("/sys/class/video4linux/video" + std::to_string(number) + "/name");
  std::string name;
  std::getline(file, name);
  return name;
}

// Asks the node what it is with plain system calls: a listing needs no conversion.
void Query(VideoNode& node) {
  const int fd = ::open(node.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  v4l2_capability caps{};
  int result;
  do {
    result = ::ioctl(fd, VIDIOC_QUERYCAP, &caps);
  } while (result < 0 && errno == EINTR);
  ::close(fd);
  if (result < 0) return;
  node.queried = true;
  node.card = FixedText(caps.card, sizeof caps.card);
  node.busInfo = FixedText(caps.bus_info, sizeof caps.bus_info);
  node.deviceCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
  node.nodeName = KernelNodeName(node.number);
}

}  // namespace

int V4L2DeviceOps::Open(const std::string& path) {
  return v4l2_open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

int V4L2DeviceOps::Ioctl(int fd, unsigned long request, void* arg) {
  int result;
  do {
    result = v4l2_ioctl(fd, request, arg);
  } while (result < 0 && errno == EINTR);
  return result;
}

void* V4L2DeviceOps::Mmap(std::size_t length, int fd, std::int64_t offset) {
  return v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
}

int V4L2DeviceOps::Munmap(void* address, std::size_t length) { return v4l2_munmap(address, length); }

int V4L2DeviceOps::Poll(int fd, int timeoutMs) {
  pollfd entry{fd, POLLIN, 0};
  const int result = ::poll(&entry, 1, timeoutMs);
  if (result < 0) return errno == EINTR ? 0 : -1;
  return result == 0 ? 0 : entry.revents;
}

int V4L2DeviceOps::Close(int fd) { return v4l2_close(fd); }

int V4L2DeviceOps::Enumerate(std::vector<VideoNode>& nodes) {
  nodes.clear();
  std::error_code error;
  std::filesystem::directory_iterator dev("/dev", error);
  if (error) {
    errno = error.value();
    return -1;
  }
  for (const auto& entry : dev) {
    const int number = NodeNumber(entry.path().filename().string());
    if (number < 0) continue;
    VideoNode node;
    node.path = entry.path().string();
    node.number = number;
    nodes.push_back(std::move(node));
  }
  std::sort(nodes.begin(), nodes.end(),
            [](const VideoNode& a, const VideoNode& b) { return a.number < b.number; });
  for (VideoNode& node : nodes) Query(node);
  return 0;
}

V4L2DeviceOps& V4L2DeviceOps::Instance() {
  static V4L2DeviceOps ops;
  return ops;
}

// The device operations a local camera is reached through: one small table of calls that
// stand where the kernel's video device calls stand, so a scripted device can answer in tests.
// Every call reports failure as the system calls do: -1 (MAP_FAILED for Mmap) with errno set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One /dev/video* node as a listing sees it.
struct VideoNode {
  std::string path;  // "/dev/video0"
  int number = 0;    // the 0 of video0
  // False when the node could not be asked what it is; the fields below are then empty.
  bool queried = false;
  std::string card;      // the device's own name; may be empty
  std::string nodeName;  // the name the kernel gives the node; may be empty
  std::string busInfo;   // where the device is attached ("usb-0000:00:14.0-1")
  std::uint32_t deviceCaps = 0;  // the node's capabilities (V4L2_CAP_*)
};

class VideoDeviceOps {
 public:
  virtual ~VideoDeviceOps() = default;
  // Opens the node for capture without blocking reads; a descriptor.
  virtual int Open(const std::string& path) = 0;
  // A VIDIOC_* request; a call interrupted by a signal is repeated.
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* Mmap(std::size_t length, int fd, std::int64_t offset) = 0;
  virtual int Munmap(void* address, std::size_t length) = 0;
  // Waits up to timeoutMs for a frame: the poll events (POLLIN, POLLERR ...), 0 on time-out.
  virtual int Poll(int fd, int timeoutMs) = 0;
  virtual int Close(int fd) = 0;
  // Every /dev/video* node, in the order of their numbers; -1 when the nodes cannot be listed.
  virtual int Enumerate(std::vector<VideoNode>& nodes) = 0;
};

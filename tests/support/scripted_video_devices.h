// Video devices answered from a table, for tests and benchmarks: each device is listed by
// Enumerate, opens, negotiates a format, maps buffers and streams like a V4L2 device, filling
// its buffers with the pictures it was given (or a moving test pattern). A device may fail any
// step with an errno, deliver frames only when told to (or on a real frame clock), deliver a
// format other than BGR24, or be unplugged while streaming (ENODEV from then on).
//
// Like libv4l2, a device whose own format is not BGR24 but can be converted delivers BGR24
// converted from it by libv4lconvert when BGR24 is asked for; the conversion runs in the call
// that dequeues the frame, on the caller's thread, as it does with a real device.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "capture/video_device_ops.h"
#include "imaging/picture.h"

class FrameConverter;

class ScriptedVideoDevices final : public VideoDeviceOps {
 public:
  // The steps a device can be told to fail.
  enum class Step { Open, SetFormat, RequestBuffers, QueryBuffer, Map, QueueBuffer, StreamOn, StreamOff };

  struct Device {
    Device() { node.queried = true; }
    VideoNode node;  // what Enumerate lists; `path` is the node Open takes
    int width = 640;  // the current size
    int height = 480;
    // Sizes offered besides the current one.
    std::vector<std::pair<int, int>> sizes;
    // The format its frames are made in (V4L2_PIX_FMT_BGR24 or V4L2_PIX_FMT_YUYV).
    std::uint32_t ownFormat = 0x33524742;  // BGR24
    // Whether BGR24 is delivered converted from ownFormat; otherwise ownFormat is delivered.
    bool converts = true;
    // Pictures delivered in turn, scaled to the negotiated size; none: a moving test pattern.
    std::vector<std::shared_ptr<const imaging::Picture>> pictures;
    // Above 0: frames arrive on a real clock at this rate once streaming; 0: only through Deliver.
    double framesPerSecond = 0;
    // A failing step and the errno it fails with.
    std::map<Step, int> failures;
  };

  ScriptedVideoDevices();
  ~ScriptedVideoDevices() override;

  // Adds a device; returns its index.
  int AddDevice(Device device);
  // Makes Enumerate fail with `error`.
  void FailEnumerate(int error);
  // Makes `count` more frames of device `index` ready to be dequeued.
  void Deliver(int index, int count = 1);
  // The device goes away: every later call on it fails with ENODEV.
  void Unplug(int index);

  int FramesDequeued(int index) const;
  bool IsOpen(int index) const;
  bool IsStreaming(int index) const;
  // Calls made on a descriptor after it was closed (never expected).
  int CallsAfterClose() const;

  int Open(const std::string& path) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  void* Mmap(std::size_t length, int fd, std::int64_t offset) override;
  int Munmap(void* address, std::size_t length) override;
  int Poll(int fd, int timeoutMs) override;
  int Close(int fd) override;
  int Enumerate(std::vector<VideoNode>& nodes) override;

 private:
  struct State;
  State* Find(int fd);
  int Fail(int error);
  bool Failing(const State& s, Step step, int& error) const;
  int SetFormat(State& s, void* arg);
  int RequestBuffers(State& s, void* arg);
  int Dequeue(State& s, void* arg);
  void PrepareFrames(State& s);
  int FramesReady(const State& s) const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<State>> devices_;
  int enumerateError_ = 0;
  int callsAfterClose_ = 0;
};

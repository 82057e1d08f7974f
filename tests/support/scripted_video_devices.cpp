#include "tests/support/scripted_video_devices.h"

#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include "capture/frame_converter.h"
#include "imaging/thumbnail.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kFirstDescriptor = 1000;
constexpr std::uint32_t kMaxBuffers = 4;
constexpr std::int64_t kBufferOffsetStep = 1 << 20;
constexpr double kManualFrameRate = 30.0;

// BT.601 studio range, two pixels per Y0 U Y1 V group.
void BgrToYuyv(const imaging::Picture& picture, std::uint8_t* out) {
  const std::uint8_t* in = picture.Bits();
  const std::size_t pixels = static_cast<std::size_t>(picture.Width()) * picture.Height();
  for (std::size_t i = 0; i + 1 < pixels; i += 2, in += 6, out += 4) {
    int u = 0, v = 0;
    for (int k = 0; k < 2; ++k) {
      const int b = in[3 * k], g = in[3 * k + 1], r = in[3 * k + 2];
      out[2 * k] = static_cast<std::uint8_t>(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
      u += ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
      v += ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
    }
    out[1] = static_cast<std::uint8_t>(u / 2);
    out[3] = static_cast<std::uint8_t>(v / 2);
  }
}

// A bright bar on a dark field, one of `count` positions.
std::unique_ptr<imaging::Picture> PatternFrame(int width, int height, int position, int count) {
  auto picture = imaging::Picture::Create(width, height);
  if (!picture) return nullptr;
  const int barWidth = std::max(1, width / 8);
  const int barStart = (width - barWidth) * position / std::max(1, count - 1);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture->Bits() + static_cast<std::size_t>(y) * picture->Stride();
    for (int x = 0; x < width; ++x) {
      const bool bar = x >= barStart && x < barStart + barWidth;
      row[3 * x] = bar ? 240 : static_cast<std::uint8_t>(40 + y * 100 / height);
      row[3 * x + 1] = bar ? 240 : 60;
      row[3 * x + 2] = bar ? 240 : static_cast<std::uint8_t>(30 + x * 100 / width);
    }
  }
  return picture;
}

}  // namespace

struct ScriptedVideoDevices::State {
  Device device;
  int descriptor = -1;
  bool open = false;
  bool everOpened = false;
  bool unplugged = false;
  bool streaming = false;
  v4l2_pix_format format{};  // as delivered
  v4l2_pix_format own{};     // the device's own, at the same size
  struct Buffer {
    std::vector<std::uint8_t> memory;
  };
  std::vector<Buffer> buffers;
  // In queuing order; room for every buffer is kept, so streaming allocates nothing.
  std::vector<std::uint32_t> queued;
  std::vector<std::vector<std::uint8_t>> frames;  // in the device's own format
  int delivered = 0;
  int dequeued = 0;
  SteadyClock::time_point streamStart{};
  std::unique_ptr<FrameConverter> converter;
};

ScriptedVideoDevices::ScriptedVideoDevices() = default;

ScriptedVideoDevices::~ScriptedVideoDevices() = default;

int ScriptedVideoDevices::AddDevice(Device device) {
  std::lock_guard lock(mutex_);
  auto state = std::make_unique<State>();
  const int index = static_cast<int>(devices_.size());
  if (device.node.path.empty()) {
    device.node.path = "/dev/video" + std::to_string(index);
    device.node.number = index;
  }
  state->descriptor = kFirstDescriptor + index;
  state->format = PackedFormat(device.width, device.height, device.ownFormat);
  state->device = std::move(device);
  devices_.push_back(std::move(state));
  return index;
}

void ScriptedVideoDevices::FailEnumerate(int error) {
  std::lock_guard lock(mutex_);
  enumerateError_ = error;
}

void ScriptedVideoDevices::Deliver(int index, int count) {
  std::lock_guard lock(mutex_);
  devices_.at(static_cast<std::size_t>(index))->delivered += count;
  changed_.notify_all();
}

void ScriptedVideoDevices::Unplug(int index) {
  std::lock_guard lock(mutex_);
  devices_.at(static_cast<std::size_t>(index))->unplugged = true;
  changed_.notify_all();
}

int ScriptedVideoDevices::FramesDequeued(int index) const {
  std::lock_guard lock(mutex_);
  return devices_.at(static_cast<std::size_t>(index))->dequeued;
}

bool ScriptedVideoDevices::IsOpen(int index) const {
  std::lock_guard lock(mutex_);
  return devices_.at(static_cast<std::size_t>(index))->open;
}

bool ScriptedVideoDevices::IsStreaming(int index) const {
  std::lock_guard lock(mutex_);
  return devices_.at(static_cast<std::size_t>(index))->streaming;
}

int ScriptedVideoDevices::CallsAfterClose() const {
  std::lock_guard lock(mutex_);
  return callsAfterClose_;
}

int ScriptedVideoDevices::Fail(int error) {
  errno = error;
  return -1;
}

ScriptedVideoDevices::State* ScriptedVideoDevices::Find(int fd) {
  const int index = fd - kFirstDescriptor;
  if (index < 0 || index >= static_cast<int>(devices_.size())) return nullptr;
  State* s = devices_[static_cast<std::size_t>(index)].get();
  if (!s->open) {
    if (s->everOpened) ++callsAfterClose_;
    return nullptr;
  }
  return s;
}

bool ScriptedVideoDevices::Failing(const State& s, Step step, int& error) const {
  const auto it = s.device.failures.find(step);
  if (it == s.device.failures.end()) return false;
  error = it->second;
  return true;
}

int ScriptedVideoDevices::Open(const std::string& path) {
  std::lock_guard lock(mutex_);
  for (auto& s : devices_) {
    if (s->device.node.path != path) continue;
    int error = 0;
    if (s->unplugged) return Fail(ENODEV);
    if (Failing(*s, Step::Open, error)) return Fail(error);
    if (s->open) return Fail(EBUSY);
    s->open = s->everOpened = true;
    s->format = PackedFormat(s->device.width, s->device.height, s->device.ownFormat);
    return s->descriptor;
  }
  return Fail(ENOENT);
}

void ScriptedVideoDevices::PrepareFrames(State& s) {
  const int width = static_cast<int>(s.format.width);
  const int height = static_cast<int>(s.format.height);
  s.own = PackedFormat(width, height, s.device.ownFormat);
  std::vector<std::unique_ptr<imaging::Picture>> pictures;
  if (s.device.pictures.empty()) {
    constexpr int kPatternFrames = 8;
    for (int i = 0; i < kPatternFrames; ++i) pictures.push_back(PatternFrame(width, height, i, kPatternFrames));
  } else {
    for (const auto& p : s.device.pictures) pictures.push_back(imaging::Thumbnail(*p, width, height));
  }
  s.frames.clear();
  for (const auto& picture : pictures) {
    if (!picture) continue;
    std::vector<std::uint8_t> frame(s.own.sizeimage);
    if (s.device.ownFormat == V4L2_PIX_FMT_YUYV) BgrToYuyv(*picture, frame.data());
    else std::memcpy(frame.data(), picture->Bits(), std::min<std::size_t>(frame.size(), picture->ByteCount()));
    s.frames.push_back(std::move(frame));
  }
  if (s.format.pixelformat != s.device.ownFormat && !s.converter) {
    s.converter = std::make_unique<FrameConverter>();
  }
}

int ScriptedVideoDevices::SetFormat(State& s, void* arg) {
  auto* format = static_cast<v4l2_format*>(arg);
  if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
  if (!s.buffers.empty()) return Fail(EBUSY);
  int width = s.device.width, height = s.device.height;
  const std::pair<int, int> asked(static_cast<int>(format->fmt.pix.width),
                                  static_cast<int>(format->fmt.pix.height));
  if (std::find(s.device.sizes.begin(), s.device.sizes.end(), asked) != s.device.sizes.end()) {
    width = asked.first;
    height = asked.second;
  }
  const bool bgr = format->fmt.pix.pixelformat == V4L2_PIX_FMT_BGR24 &&
                   (s.device.ownFormat == V4L2_PIX_FMT_BGR24 || s.device.converts);
  s.format = PackedFormat(width, height, bgr ? V4L2_PIX_FMT_BGR24 : s.device.ownFormat);
  format->fmt.pix = s.format;
  PrepareFrames(s);
  return 0;
}

int ScriptedVideoDevices::RequestBuffers(State& s, void* arg) {
  auto* request = static_cast<v4l2_requestbuffers*>(arg);
  if (request->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || request->memory != V4L2_MEMORY_MMAP) {
    return Fail(EINVAL);
  }
  if (s.streaming) return Fail(EBUSY);
  s.queued.clear();
  s.buffers.clear();
  const std::uint32_t count = std::min(request->count, kMaxBuffers);
  s.queued.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) s.buffers.push_back({std::vector<std::uint8_t>(s.format.sizeimage)});
  request->count = count;
  return 0;
}

int ScriptedVideoDevices::FramesReady(const State& s) const {
  if (s.device.framesPerSecond <= 0) return s.delivered - s.dequeued;
  const double elapsed = std::chrono::duration<double>(SteadyClock::now() - s.streamStart).count();
  return static_cast<int>(std::floor(elapsed * s.device.framesPerSecond)) + 1 - s.dequeued;
}

int ScriptedVideoDevices::Dequeue(State& s, void* arg) {
  auto* buffer = static_cast<v4l2_buffer*>(arg);
  if (!s.streaming) return Fail(EINVAL);
  if (s.queued.empty() || FramesReady(s) <= 0 || s.frames.empty()) return Fail(EAGAIN);
  const std::uint32_t index = s.queued.front();
  s.queued.erase(s.queued.begin());
  std::vector<std::uint8_t>& frame = s.frames[static_cast<std::size_t>(s.dequeued) % s.frames.size()];
  std::vector<std::uint8_t>& memory = s.buffers[index].memory;
  std::uint32_t used = s.format.sizeimage;
  if (s.converter) {
    const int written = s.converter->Convert(s.own, s.format, frame.data(), frame.size(), memory.data(), memory.size());
    if (written < 0) return Fail(EIO);
    used = static_cast<std::uint32_t>(written);
  } else {
    std::memcpy(memory.data(), frame.data(), std::min(memory.size(), frame.size()));
  }
  const double rate = s.device.framesPerSecond > 0 ? s.device.framesPerSecond : kManualFrameRate;
  const auto micros = static_cast<std::int64_t>(std::llround(s.dequeued * 1e6 / rate)) + 1'000'000;
  std::memset(buffer, 0, sizeof *buffer);
  buffer->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer->memory = V4L2_MEMORY_MMAP;
  buffer->index = index;
  buffer->bytesused = used;
  buffer->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
  buffer->field = V4L2_FIELD_NONE;
  buffer->sequence = static_cast<std::uint32_t>(s.dequeued);
  buffer->timestamp.tv_sec = micros / 1'000'000;
  buffer->timestamp.tv_usec = micros % 1'000'000;
  ++s.dequeued;
  return 0;
}

int ScriptedVideoDevices::Ioctl(int fd, unsigned long request, void* arg) {
  std::lock_guard lock(mutex_);
  State* s = Find(fd);
  if (!s) return Fail(EBADF);
  if (s->unplugged) return Fail(ENODEV);
  int error = 0;
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto* caps = static_cast<v4l2_capability*>(arg);
      std::memset(caps, 0, sizeof *caps);
      std::strncpy(reinterpret_cast<char*>(caps->card), s->device.node.card.c_str(), sizeof caps->card - 1);
      std::strncpy(reinterpret_cast<char*>(caps->bus_info), s->device.node.busInfo.c_str(),
                   sizeof caps->bus_info - 1);
      caps->device_caps = s->device.node.deviceCaps;
      caps->capabilities = caps->device_caps | V4L2_CAP_DEVICE_CAPS;
      return 0;
    }
    case VIDIOC_G_FMT: {
      auto* format = static_cast<v4l2_format*>(arg);
      if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
      format->fmt.pix = s->format;
      return 0;
    }
    case VIDIOC_S_FMT:
      if (Failing(*s, Step::SetFormat, error)) return Fail(error);
      return SetFormat(*s, arg);
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* size = static_cast<v4l2_frmsizeenum*>(arg);
      if (size->index > s->device.sizes.size()) return Fail(EINVAL);
      const auto [w, h] = size->index == 0 ? std::pair(s->device.width, s->device.height)
                                           : s->device.sizes[size->index - 1];
      size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
      size->discrete.width = static_cast<std::uint32_t>(w);
      size->discrete.height = static_cast<std::uint32_t>(h);
      return 0;
    }
    case VIDIOC_REQBUFS:
      if (Failing(*s, Step::RequestBuffers, error)) return Fail(error);
      return RequestBuffers(*s, arg);
    case VIDIOC_QUERYBUF: {
      auto* buffer = static_cast<v4l2_buffer*>(arg);
      if (Failing(*s, Step::QueryBuffer, error)) return Fail(error);
      if (buffer->index >= s->buffers.size()) return Fail(EINVAL);
      buffer->length = static_cast<std::uint32_t>(s->buffers[buffer->index].memory.size());
      buffer->m.offset = static_cast<std::uint32_t>(buffer->index * kBufferOffsetStep);
      return 0;
    }
    case VIDIOC_QBUF: {
      auto* buffer = static_cast<v4l2_buffer*>(arg);
      if (Failing(*s, Step::QueueBuffer, error)) return Fail(error);
      if (buffer->index >= s->buffers.size() ||
          std::find(s->queued.begin(), s->queued.end(), buffer->index) != s->queued.end()) {
        return Fail(EINVAL);
      }
      s->queued.push_back(buffer->index);
      changed_.notify_all();
      return 0;
    }
    case VIDIOC_DQBUF:
      return Dequeue(*s, arg);
    case VIDIOC_STREAMON:
      if (Failing(*s, Step::StreamOn, error)) return Fail(error);
      if (s->buffers.empty()) return Fail(EINVAL);
      if (!s->streaming) {
        s->streaming = true;
        s->streamStart = SteadyClock::now();
        s->dequeued = 0;
        s->delivered = 0;
      }
      changed_.notify_all();
      return 0;
    case VIDIOC_STREAMOFF:
      if (Failing(*s, Step::StreamOff, error)) return Fail(error);
      s->streaming = false;
      s->queued.clear();
      changed_.notify_all();
      return 0;
    default:
      return Fail(ENOTTY);
  }
}

void* ScriptedVideoDevices::Mmap(std::size_t length, int fd, std::int64_t offset) {
  std::lock_guard lock(mutex_);
  State* s = Find(fd);
  int error = 0;
  if (!s) {
    errno = EBADF;
    return MAP_FAILED;
  }
  const std::int64_t index = offset / kBufferOffsetStep;
  if (Failing(*s, Step::Map, error) || index < 0 || index >= static_cast<std::int64_t>(s->buffers.size()) ||
      length > s->buffers[static_cast<std::size_t>(index)].memory.size()) {
    errno = error != 0 ? error : EINVAL;
    return MAP_FAILED;
  }
  return s->buffers[static_cast<std::size_t>(index)].memory.data();
}

int ScriptedVideoDevices::Munmap(void*, std::size_t) { return 0; }

int ScriptedVideoDevices::Poll(int fd, int timeoutMs) {
  std::unique_lock lock(mutex_);
  State* s = Find(fd);
  if (!s) return Fail(EBADF);
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (s->unplugged) return POLLERR | POLLHUP;
    if (!s->streaming) return POLLERR;
    if (!s->queued.empty() && FramesReady(*s) > 0) return POLLIN;
    auto wake = deadline;
    if (s->device.framesPerSecond > 0) {
      const auto next = s->streamStart + std::chrono::duration_cast<SteadyClock::duration>(
                                             std::chrono::duration<double>(s->dequeued / s->device.framesPerSecond));
      wake = std::min(wake, next);
    }
    if (changed_.wait_until(lock, wake) == std::cv_status::timeout && SteadyClock::now() >= deadline) {
      return 0;
    }
  }
}

int ScriptedVideoDevices::Close(int fd) {
  std::lock_guard lock(mutex_);
  State* s = Find(fd);
  if (!s) return Fail(EBADF);
  s->open = false;
  s->streaming = false;
  s->queued.clear();
  s->buffers.clear();
  changed_.notify_all();
  return 0;
}

int ScriptedVideoDevices::Enumerate(std::vector<VideoNode>& nodes) {
  std::lock_guard lock(mutex_);
  nodes.clear();
  if (enumerateError_ != 0) return Fail(enumerateError_);
  for (const auto& s : devices_) {
    if (!s->unplugged) nodes.push_back(s->device.node);
  }
  std::sort(nodes.begin(), nodes.end(), [](const VideoNode& a, const VideoNode& b) { return a.number < b.number; });
  return 0;
}

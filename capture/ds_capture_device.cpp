#include "capture/ds_capture_device.h"

#include <poll.h>
#include <sys/mman.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "capture/no_video_frame.h"
#include "platform/message_box.h"
#include "resources/resource_ids.h"

namespace {

constexpr std::uint32_t kBufferCount = 4;
// How long the capture thread waits for a frame before it looks at its orders again: it bounds
// the time Close and Run (false) wait for it.
constexpr int kPollMs = 50;
constexpr int kPreferredWidth = 640;
constexpr int kPreferredHeight = 480;
constexpr std::uint32_t kMaxFrameSizes = 64;

// A device that another program holds answers EBUSY, at the open or, on Linux, when its format
// is set or its buffers are asked for; the caller then tells the user it is in use.
HRESULT DeviceResult(int error) {
  return error == EBUSY ? VFW_E_NO_CAPTURE_HARDWARE : platform::HresultFromErrno(error);
}

bool IsBgr24(const v4l2_pix_format& format) { return format.pixelformat == V4L2_PIX_FMT_BGR24; }

std::size_t Bgr24Bytes(const v4l2_pix_format& format) {
  return static_cast<std::size_t>(format.bytesperline) * (format.height - 1) +
         static_cast<std::size_t>(format.width) * 3;
}

std::int64_t TimestampUs(const v4l2_buffer& buffer) {
  const std::int64_t us = static_cast<std::int64_t>(buffer.timestamp.tv_sec) * 1'000'000 + buffer.timestamp.tv_usec;
  if (us != 0) return us;
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

HRESULT CDSCaptureDevice::StartThread(std::function<void(std::stop_token)> body, platform::Thread& thread) {
  try {
    thread = platform::Thread(std::move(body));
    return S_OK;
  } catch (const std::system_error& e) {
    return platform::HresultFromErrno(e.code().value());
  }
}

CDSCaptureDevice::CDSCaptureDevice(VideoDeviceOps& ops, ThreadStarter startThread, platform::Clock& clock)
    : CCaptureDevice(clock), m_graph{ops}, m_startThread(std::move(startThread)) {}

CDSCaptureDevice::~CDSCaptureDevice() { Close(); }

HRESULT CDSCaptureDevice::BuildGraph(const VideoNode& device, int index, ui::Dialog* previewWindow,
                                     int previewId) {
  m_index = index;
  HRESULT hr = OpenDevice(device);
  if (FAILED(hr)) {
    if (hr != VFW_E_NO_CAPTURE_HARDWARE) {
      ServerMessageBox(
          "Couldn't add the capture filter to the graph!  hr=0x%x\r\n\r\n"
          "If you have a working video capture device, please make sure\r\n"
          "that it is connected and is not being used by another application.\r\n\r\n",
          static_cast<unsigned>(hr));
    }
    return hr;
  }
  hr = SetMediaType();
  if (FAILED(hr)) {
    if (hr != VFW_E_NO_CAPTURE_HARDWARE) {
      ServerMessageBox("Couldn't set the media type.  hr=0x%x\r\n", static_cast<unsigned>(hr));
    }
    return hr;
  }
  hr = MapBuffers();
  if (FAILED(hr)) {
    if (hr != VFW_E_NO_CAPTURE_HARDWARE) {
      ServerMessageBox("Error setting sample grabber buffer.  hr=0x%x\r\n", static_cast<unsigned>(hr));
    }
    return hr;
  }
  hr = m_startThread([this](std::stop_token stop) { CaptureFrames(std::move(stop)); }, m_captureGraphBuilder);
  if (FAILED(hr)) {
    if (hr != E_INVALIDARG) {
      ServerMessageBox(
          "Couldn't render the video capture stream.  hr=0x%x\r\n"
          "The capture device may already be in use by another application.\r\n\r\n",
          static_cast<unsigned>(hr));
    }
    return hr;
  }
  hr = AttachVideoWindow(previewWindow, previewId);
  if (FAILED(hr)) {
    ServerMessageBox("Couldn't initialize video window!  hr=0x%x", static_cast<unsigned>(hr));
    return hr;
  }
  // A DirectShow graph is entered in the running object table so that tools can look at it;
  // a V4L2 device has no such table, so there is nothing to register here.
  hr = Run(true);
  if (FAILED(hr)) {
    ServerMessageBox("Couldn't run the graph!  hr=0x%x", static_cast<unsigned>(hr));
    return hr;
  }
  return S_OK;
}

HRESULT CDSCaptureDevice::OpenDevice(const VideoNode& device) {
  m_graph.fd = m_graph.ops.Open(device.path);
  return m_graph.fd < 0 ? DeviceResult(errno) : S_OK;
}

bool CDSCaptureDevice::Offers(int width, int height) {
  for (std::uint32_t i = 0; i < kMaxFrameSizes; ++i) {
    v4l2_frmsizeenum size{};
    size.index = i;
    size.pixel_format = V4L2_PIX_FMT_BGR24;
    if (m_graph.ops.Ioctl(m_graph.fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0) return false;
    if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
      if (static_cast<int>(size.discrete.width) == width && static_cast<int>(size.discrete.height) == height) {
        return true;
      }
      continue;
    }
    const auto& s = size.stepwise;
    const auto fits = [](int value, std::uint32_t min, std::uint32_t max, std::uint32_t step) {
      const auto v = static_cast<std::uint32_t>(value);
      return v >= min && v <= max && (step == 0 || (v - min) % step == 0);
    };
    return fits(width, s.min_width, s.max_width, s.step_width) &&
           fits(height, s.min_height, s.max_height, s.step_height);
  }
  return false;
}

HRESULT CDSCaptureDevice::SetMediaType() {
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (m_graph.ops.Ioctl(m_graph.fd, VIDIOC_G_FMT, &format) < 0) return DeviceResult(errno);
  std::uint32_t width = format.fmt.pix.width;
  std::uint32_t height = format.fmt.pix.height;
  if (Offers(kPreferredWidth, kPreferredHeight)) {
    width = kPreferredWidth;
    height = kPreferredHeight;
  }
  format = {};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = width;
  format.fmt.pix.height = height;
  format.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
  format.fmt.pix.field = V4L2_FIELD_NONE;
  if (m_graph.ops.Ioctl(m_graph.fd, VIDIOC_S_FMT, &format) < 0) return DeviceResult(errno);
  const v4l2_pix_format& pix = format.fmt.pix;
  if (pix.width < 1 || pix.height < 1 || pix.width > imaging::Picture::kMaxDimension ||
      pix.height > imaging::Picture::kMaxDimension) {
    return E_FAIL;
  }
  m_graph.format = pix;
  // Another format is kept as it is: GetFrame then tells the user it cannot show it.
  if (!IsBgr24(pix)) return S_OK;
  if (m_graph.format.bytesperline < pix.width * 3) m_graph.format.bytesperline = pix.width * 3;
  std::lock_guard lock(m_sampleGrabber.mutex);
  for (auto& picture : m_sampleGrabber.pictures) {
    picture = imaging::Picture::Create(static_cast<int>(pix.width), static_cast<int>(pix.height));
    if (!picture) return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CDSCaptureDevice::MapBuffers() {
  v4l2_requestbuffers request{};
  request.count = kBufferCount;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (m_graph.ops.Ioctl(m_graph.fd, VIDIOC_REQBUFS, &request) < 0) return DeviceResult(errno);
  if (request.count < 1) return E_OUTOFMEMORY;
  for (std::uint32_t i = 0; i < request.count; ++i) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    if (m_graph.ops.Ioctl(m_graph.fd, VIDIOC_QUERYBUF, &buffer) < 0) return DeviceResult(errno);
    if (IsBgr24(m_graph.format) && buffer.length < Bgr24Bytes(m_graph.format)) return E_FAIL;
    void* start = m_graph.ops.Mmap(buffer.length, m_graph.fd, buffer.m.offset);
    if (start == MAP_FAILED) return DeviceResult(errno);
    m_grabberFilter.push_back({start, buffer.length});
  }
  return S_OK;
}

HRESULT CDSCaptureDevice::AttachVideoWindow(ui::Dialog* previewWindow, int previewId) {
  // Without a window the frames are only kept for GetFrame.
  if (!previewWindow) return S_OK;
  if (!previewWindow->IsWindow() || !previewWindow->HasItem(previewId) ||
      previewWindow->Item(previewId).Kind() != resources::ControlKind::Picture) {
    return E_FAIL;
  }
  m_videoWindow.view.Attach(*previewWindow, previewId);
  return S_OK;
}

HRESULT CDSCaptureDevice::QueueBuffers() {
  for (std::uint32_t i = 0; i < m_grabberFilter.size(); ++i) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    if (m_graph.ops.Ioctl(m_graph.fd, VIDIOC_QBUF, &buffer) < 0) return platform::HresultFromErrno(errno);
  }
  return S_OK;
}

HRESULT CDSCaptureDevice::Run(bool on) {
  if (m_graph.fd < 0) return S_OK;
  std::lock_guard lock(m_mediaControl.mutex);
  if (on) {
    {
      std::lock_guard sample(m_sampleGrabber.mutex);
      if (m_state == kCameraRunning) return S_OK;
      m_state = kCameraRunning;
    }
    // Nothing to show until the first frame.
    m_frames->PublishNoVideo();
    HRESULT hr = QueueBuffers();
    if (SUCCEEDED(hr)) {
      int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      if (m_graph.ops.Ioctl(m_graph.fd, VIDIOC_STREAMON, &type) < 0) hr = platform::HresultFromErrno(errno);
    }
    m_mediaControl.streaming = SUCCEEDED(hr);
    m_videoWindow.pacer.Reset();
    m_mediaControl.changed.notify_all();
    return hr;
  }
  {
    std::lock_guard sample(m_sampleGrabber.mutex);
    m_state = kCameraStopped;
    m_sampleGrabber.hasSample = false;
  }
  m_frames->PublishNoVideo();
  m_mediaControl.streaming = false;
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  return m_graph.ops.Ioctl(m_graph.fd, VIDIOC_STREAMOFF, &type) < 0 ? platform::HresultFromErrno(errno) : S_OK;
}

void CDSCaptureDevice::CaptureFrames(std::stop_token stop) {
  std::unique_lock lock(m_mediaControl.mutex);
  for (;;) {
    if (!m_mediaControl.changed.wait(lock, stop, [this] {
          return m_mediaControl.streaming && !m_mediaControl.unplugged;
        })) {
      return;
    }
    lock.unlock();
    const int events = m_graph.ops.Poll(m_graph.fd, kPollMs);
    int error = events < 0 ? errno : 0;
    lock.lock();
    if (stop.stop_requested()) return;
    if (!m_mediaControl.streaming) continue;
    if (events == 0) {
      DrawNoVideoWhenStale();
      continue;
    }
    if (events > 0) {
      v4l2_buffer buffer{};
      buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buffer.memory = V4L2_MEMORY_MMAP;
      if (m_graph.ops.Ioctl(m_graph.fd, VIDIOC_DQBUF, &buffer) == 0) {
        if (buffer.index < m_grabberFilter.size()) TakeSample(buffer);
        if (m_graph.ops.Ioctl(m_graph.fd, VIDIOC_QBUF, &buffer) < 0 && errno == ENODEV) Unplugged();
        continue;
      }
      error = errno;
      if (error == EAGAIN) continue;
    }
    if (events < 0 || error == ENODEV || (events & POLLHUP)) {
      Unplugged();
      continue;
    }
    // Any other error (a damaged frame, a stream stopped under us): look again shortly, without
    // spinning on a device that keeps failing.
    m_mediaControl.changed.wait_for(lock, stop, std::chrono::milliseconds(kPollMs), [] { return false; });
  }
}

void CDSCaptureDevice::TakeSample(const v4l2_buffer& buffer) {
  const MappedBuffer& mapped = m_grabberFilter[buffer.index];
  std::shared_ptr<const resources::Bitmap> preview;
  std::shared_ptr<imaging::Picture> picture;
  {
    std::lock_guard lock(m_sampleGrabber.mutex);
    if (IsBgr24(m_graph.format)) {
      // A frame shorter than the format says is damaged; the last whole one stays.
      if (buffer.bytesused < Bgr24Bytes(m_graph.format) || mapped.length < Bgr24Bytes(m_graph.format)) return;
      // Readers hold every picture: this frame is left out, the last one stays.
      picture = FreePicture();
      if (!picture) return;
      const auto* source = static_cast<const std::uint8_t*>(mapped.start);
      if (m_graph.format.bytesperline == picture->Stride()) {
        std::memcpy(picture->Bits(), source, picture->ByteCount());
      } else {
        for (int y = 0; y < picture->Height(); ++y) {
          std::memcpy(picture->Bits() + y * picture->Stride(),
                      source + static_cast<std::size_t>(y) * m_graph.format.bytesperline, picture->Stride());
        }
      }
      if (m_videoWindow.pacer.Due(TimestampUs(buffer))) preview = m_videoWindow.bitmaps.Fill(*picture);
    }
    m_sampleGrabber.hasSample = true;
  }
  if (picture) m_frames->Publish(std::move(picture));
  if (preview) {
    DrawPreview(std::move(preview));
    m_videoWindow.showsNoVideo = false;
  }
}

std::shared_ptr<imaging::Picture> CDSCaptureDevice::FreePicture() {
  for (const auto& picture : m_sampleGrabber.pictures) {
    // Only this pool hands its pictures to the store, so a count of one cannot grow behind its
    // back; taking the copy orders the last reads of the reader that let go of it before the
    // writes that follow (as PreviewBitmaps does).
    if (picture && picture.use_count() == 1) return picture;
  }
  return nullptr;
}

void CDSCaptureDevice::DrawPreview(std::shared_ptr<const resources::Bitmap> bitmap) {
  m_videoWindow.view.Draw(std::move(bitmap));
}

void CDSCaptureDevice::DrawNoVideo() {
  if (const imaging::Picture* noVideo = NoVideoBitmap()) DrawPreview(ToBitmap(*noVideo));
  m_videoWindow.showsNoVideo = true;
  // The first frame after it is drawn at once.
  m_videoWindow.pacer.Reset();
}

void CDSCaptureDevice::DrawNoVideoWhenStale() {
  if (m_videoWindow.showsNoVideo) return;
  const FrameStore::Frame frame = m_frames->Latest();
  if (frame.live && m_frames->AgeMs(frame) < FrameStore::kStaleAfterMs) return;
  DrawNoVideo();
}

void CDSCaptureDevice::Unplugged() {
  m_mediaControl.unplugged = true;
  {
    std::lock_guard lock(m_sampleGrabber.mutex);
    m_sampleGrabber.hasSample = false;
  }
  m_frames->PublishNoVideo();
  DrawNoVideo();
}

std::unique_ptr<imaging::Picture> CDSCaptureDevice::GetFrame(int width, int height) {
  {
    std::lock_guard lock(m_sampleGrabber.mutex);
    if (m_state != kCameraRunning || !m_sampleGrabber.hasSample) return NoVideoFrame(width, height);
  }
  if (!IsBgr24(m_graph.format)) {
    ServerMessageBox("Wrong format.");
    return nullptr;
  }
  auto picture = FrameFromStore(width, height);
  return picture ? std::move(picture) : NoVideoFrame(width, height);
}

HRESULT CDSCaptureDevice::SetFullScreen(bool on) {
  return m_videoWindow.view.SetFullScreen(on, m_state == kCameraRunning);
}

void CDSCaptureDevice::ToggleFullScreen() { m_videoWindow.view.ToggleFullScreen(m_state == kCameraRunning); }

void CDSCaptureDevice::Close() {
  {
    std::lock_guard lock(m_sampleGrabber.mutex);
    m_state = kCameraStopped;
    m_sampleGrabber.hasSample = false;
  }
  {
    std::lock_guard lock(m_mediaControl.mutex);
    if (m_mediaControl.streaming) {
      int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      m_graph.ops.Ioctl(m_graph.fd, VIDIOC_STREAMOFF, &type);
    }
    m_mediaControl.streaming = false;
  }
  m_captureGraphBuilder.RequestStop();
  if (m_captureGraphBuilder.Started()) m_captureGraphBuilder.Join();
  // After the capture thread, which might still have published a frame.
  m_frames->PublishNoVideo();
  m_videoWindow.view.Detach();
  ReleaseBuffers();
  if (m_graph.fd >= 0) {
    m_graph.ops.Close(m_graph.fd);
    m_graph.fd = -1;
  }
  m_frames->Stop();
}

void CDSCaptureDevice::ReleaseBuffers() {
  for (const MappedBuffer& buffer : m_grabberFilter) m_graph.ops.Munmap(buffer.start, buffer.length);
  if (!m_grabberFilter.empty() && m_graph.fd >= 0) {
    v4l2_requestbuffers request{};
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    m_graph.ops.Ioctl(m_graph.fd, VIDIOC_REQBUFS, &request);
  }
  m_grabberFilter.clear();
}

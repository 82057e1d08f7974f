// A local video capture device (a USB webcam and the like) on V4L2: the device delivers BGR24
// frames (converted by libv4l2 from whatever it sends) into mapped buffers; a capture thread
// dequeues every frame, publishes it into the camera's FrameStore and draws the live picture
// into the camera's preview window, or into a full-screen window while the camera is shown full
// screen. While it is stopped, unplugged or has no frame yet, the store holds NO VIDEO.
#pragma once

#include <linux/videodev2.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/capture_device.h"
#include "capture/full_screen_view.h"
#include "capture/preview_pacer.h"
#include "capture/preview_picture.h"
#include "capture/video_device_ops.h"
#include "platform/threading.h"
#include "ui/dialog.h"

class CDSCaptureDevice final : public CCaptureDevice {
 public:
  // Starts `thread` running `body`; S_OK, or the HRESULT of the failure.
  using ThreadStarter = std::function<HRESULT(std::function<void(std::stop_token)> body, platform::Thread& thread)>;
  static HRESULT StartThread(std::function<void(std::stop_token)> body, platform::Thread& thread);

  explicit CDSCaptureDevice(VideoDeviceOps& ops, ThreadStarter startThread = StartThread,
                            platform::Clock& clock = platform::SystemClock::Instance());
  // Releases what is still held, as Close does; also after a failed BuildGraph.
  ~CDSCaptureDevice() override;

  // Opens the device, negotiates BGR24, maps the buffers, starts the capture thread, attaches
  // the live picture to preview control `previewId` of `previewWindow` (none: a camera without
  // a preview) and starts streaming.
  // The first failure ends it with its message and returns its HRESULT; a device in use by
  // another program fails with VFW_E_NO_CAPTURE_HARDWARE and no message. `index` is the table
  // entry the camera will take.
  HRESULT BuildGraph(const VideoNode& device, int index, ui::Dialog* previewWindow, int previewId);

  HRESULT Run(bool on) override;
  // On needs a running camera (E_FAIL otherwise); the result is 0 in every other case.
  HRESULT SetFullScreen(bool on) override;
  void ToggleFullScreen() override;
  std::unique_ptr<imaging::Picture> GetFrame(int width, int height) override;
  void Close() override;

  // The format the device delivers, as negotiated.
  std::uint32_t PixelFormat() const { return m_graph.format.pixelformat; }
  int Width() const { return static_cast<int>(m_graph.format.width); }
  int Height() const { return static_cast<int>(m_graph.format.height); }
  // The full-screen window once the camera was shown full screen; nullptr before.
  CFullScreenWindow* FullScreenWindow() { return m_videoWindow.view.Window(); }
  bool CaptureThreadRunning() const { return m_captureGraphBuilder.Running(); }

 private:
  HRESULT OpenDevice(const VideoNode& device);
  HRESULT SetMediaType();
  bool Offers(int width, int height);
  HRESULT MapBuffers();
  HRESULT AttachVideoWindow(ui::Dialog* previewWindow, int previewId);
  HRESULT QueueBuffers();
  // Until `stop`, which Close requests.
  void CaptureFrames(std::stop_token stop);
  void TakeSample(const v4l2_buffer& buffer);
  // Locked: a picture of the pool no reader holds; none while readers hold them all.
  std::shared_ptr<imaging::Picture> FreePicture();
  void DrawPreview(std::shared_ptr<const resources::Bitmap> bitmap);
  void DrawNoVideo();
  // A device that stops giving frames without going away shows NO VIDEO once its picture is
  // stale, as its readers get it.
  void DrawNoVideoWhenStale();
  void Unplugged();
  void ReleaseBuffers();

  // The open device (the graph): its operations, descriptor and negotiated format.
  struct Graph {
    VideoDeviceOps& ops;
    int fd = -1;
    v4l2_pix_format format{};
  } m_graph;

  // Streaming on and off (the media control), and what the capture thread waits for besides its
  // stop. The capture thread holds the lock from dequeuing a frame to queuing its buffer again.
  struct MediaControl {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool streaming = false;
    bool unplugged = false;
  } m_mediaControl;

  // The device reports no events the window would act on, so there is no media event member;
  // nor a running-object-table cookie (see BuildGraph).

  // The capture thread (the capture graph builder's stream).
  ThreadStarter m_startThread;
  platform::Thread m_captureGraphBuilder;

  // The mapped buffers the device fills (the grabber filter).
  struct MappedBuffer {
    void* start = nullptr;
    std::size_t length = 0;
  };
  std::vector<MappedBuffer> m_grabberFilter;

  // The frames published (the sample grabber's buffered samples): pictures made once at the
  // negotiated size, each filled again once no reader holds it. m_state is written and read
  // under its lock too, as GetFrame runs on other threads.
  struct SampleGrabber {
    static constexpr std::size_t kPictures = 4;
    mutable std::mutex mutex;
    std::array<std::shared_ptr<imaging::Picture>, kPictures> pictures;
    bool hasSample = false;
  } m_sampleGrabber;

  // Where the live picture is drawn (the video window): the preview control, or the
  // full-screen window while full-screen mode is on.
  struct VideoWindow {
    FullScreenView view;
    PreviewBitmaps bitmaps;  // capture thread only
    PreviewPacer pacer;      // capture thread only
    bool showsNoVideo = true;  // capture thread only: no frame drawn since NO VIDEO or the start
  } m_videoWindow;

  int m_index = 0;
};

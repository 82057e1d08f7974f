#include "capture/ip_capture_device.h"

#include <span>
#include <system_error>

#include "capture/ip_camera_urls.h"
#include "capture/no_video_frame.h"
#include "capture/preview_picture.h"
#include "imaging/jpeg.h"
#include "imaging/thumbnail.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "ui/dialog_units.h"

namespace {

constexpr platform::HttpLimits kPictureLimits{.connectTimeoutMs = CIPCaptureDevice::kConnectTimeoutMs,
                                              .totalTimeoutMs = CIPCaptureDevice::kRequestTimeoutMs,
                                              .maxBodyBytes = CIPCaptureDevice::kMaxPictureBytes};
// The login's reply is closed unread: its head, with the session cookie, is all that counts.
constexpr platform::HttpLimits kLoginLimits{.connectTimeoutMs = CIPCaptureDevice::kConnectTimeoutMs,
                                            .totalTimeoutMs = CIPCaptureDevice::kRequestTimeoutMs,
                                            .maxBodyBytes = 0};

}  // namespace

// One polling thread with what stops it: its flag, its timer, and the cancel of its request.
struct CIPCaptureDevice::Poller {
  std::atomic<bool> stop{false};
  std::unique_ptr<platform::WaitableTimer> timer;
  platform::HttpCancel cancel;
  platform::Thread thread;
};

CIPCaptureDevice::CIPCaptureDevice(const IPCameraSettings& settings, TimerFactory timers)
    : m_settings(settings),
      loginURL_(IPCameraLoginURL(settings)),
      imageURL_(IPCameraImageURL(settings)),
      timers_(timers ? std::move(timers)
                     : TimerFactory([] { return std::make_unique<platform::PeriodicTimer>(); })),
      client_(platform::ExecutableName()) {}

CIPCaptureDevice::~CIPCaptureDevice() { StopPolling(); }

std::unique_ptr<CCaptureDevice> CIPCaptureDevice::Connect(const IPCameraSettings& settings,
                                                          ui::Dialog& previewWindow, int previewId) {
  auto camera = std::make_unique<CIPCaptureDevice>(settings);
  if (!camera->Start(previewWindow, previewId)) return nullptr;
  return camera;
}

bool CIPCaptureDevice::Start(ui::Dialog& previewWindow, int previewId) {
  m_previewWindow = &previewWindow;
  m_videoWindow.Attach(previewWindow, previewId);
  if (previewWindow.HasItem(previewId)) {
    const ui::PixelRect rect = ui::ToPixels(previewWindow.Item(previewId).Rect());
    previewWidth_ = rect.width;
    previewHeight_ = rect.height;
  }
  if (!Login()) return false;
  Run(true);
  return true;
}

bool CIPCaptureDevice::Login() { return client_.Get(loginURL_, kLoginLimits).Answered(); }

HRESULT CIPCaptureDevice::Run(bool on) {
  if (!on) {
    m_state = kCameraStopped;
    StopPolling();
  } else if (m_state != kCameraRunning) {
    m_state = kCameraRunning;
    StartPolling();
  }
  return S_OK;
}

HRESULT CIPCaptureDevice::SetFullScreen(bool on) { return m_videoWindow.SetFullScreen(on, m_state == kCameraRunning); }

void CIPCaptureDevice::ToggleFullScreen() { m_videoWindow.ToggleFullScreen(m_state == kCameraRunning); }

void CIPCaptureDevice::Close() {
  m_state = kCameraStopped;
  StopPolling();
  m_videoWindow.Detach();
}

std::unique_ptr<imaging::Picture> CIPCaptureDevice::GetFrame(int width, int height) {
  return Frame(width, height, nullptr);
}

std::unique_ptr<imaging::Picture> CIPCaptureDevice::Frame(int width, int height,
                                                          platform::HttpCancel* cancel) {
  const auto reply = pictures_.Get(
      [this](platform::HttpCancel* c) { return client_.Get(imageURL_, kPictureLimits, c); }, cancel);
  // Abandoned: the polling thread is stopping.
  if (!reply) return nullptr;
  // The client's own failure: the camera cannot be reached.
  if (!reply->Answered()) return NoVideoFrame(width, height);
  // Cut at the size limit, endless, too slow or broken off: not a whole picture.
  if (!reply->Ok()) return nullptr;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(reply->body.data()),
                                            reply->body.size());
  // Decoded at a fraction of its size in the DCT when the asked size allows: far cheaper than a
  // full decode followed by the reduction.
  auto picture = imaging::DecodeJpegReduced(bytes, width, height);
  if (!picture) return nullptr;
  if (picture->Width() == width && picture->Height() == height) return picture;
  return imaging::Thumbnail(*picture, width, height);
}

void CIPCaptureDevice::StartPolling() {
  StopPolling();
  if (!m_previewWindow) return;
  auto poller = std::make_unique<Poller>();
  poller->timer = timers_();
  if (!poller->timer) {
    ServerMessageBox("Can not create waitable timer!");
    return;
  }
  try {
    Poller& p = *poller;
    poller->thread = platform::Thread([this, &p] { PollThread(p); });
  } catch (const std::system_error&) {
    m_state = kCameraStopped;
    return;
  }
  ++pollThreadsStarted_;
  poller_ = std::move(poller);
}

void CIPCaptureDevice::StopPolling() {
  if (!poller_) return;
  poller_->stop = true;
  poller_->timer->Interrupt();
  poller_->cancel.Cancel();
  pictures_.WakeWaiters();
  // Prompt: every wait of the thread was just ended, and drawing never waits for the window.
  poller_->thread.Join();
  poller_.reset();
}

void CIPCaptureDevice::PollThread(Poller& poller) {
  poller.timer->Start(kPollPeriodMs, kPollPeriodMs);
  while (!poller.stop && poller.timer->Wait()) {
    if (poller.stop) break;
    DrawPreview(poller.cancel);
  }
}

void CIPCaptureDevice::DrawPreview(platform::HttpCancel& cancel) {
  // A window without the preview control has nothing to draw into.
  if (previewWidth_ < 1 || previewHeight_ < 1) return;
  const auto picture = Frame(previewWidth_, previewHeight_, &cancel);
  // Without a picture the preview keeps the last one drawn.
  if (picture) m_videoWindow.Draw(ToBitmap(*picture));
}

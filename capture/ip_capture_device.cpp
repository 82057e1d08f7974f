#include "capture/ip_capture_device.h"

#include <pthread.h>

#include <algorithm>
#include <limits>
#include <span>
#include <system_error>

#include "capture/ip_camera_urls.h"
#include "capture/no_video_frame.h"
#include "capture/preview_picture.h"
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

CIPCaptureDevice::CIPCaptureDevice(const IPCameraSettings& settings, platform::Clock& clock)
    : CCaptureDevice(clock),
      m_settings(settings),
      loginURL_(IPCameraLoginURL(settings)),
      imageURL_(IPCameraImageURL(settings)),
      clock_(clock),
      client_(platform::ExecutableName()) {
  m_frames->SetDemandListener([this] { wake_.Set(); });
}

CIPCaptureDevice::~CIPCaptureDevice() {
  StopFetching();
  // Readers may hold the store longer than the camera lives.
  m_frames->SetDemandListener({});
  m_frames->Stop();
}

std::unique_ptr<CCaptureDevice> CIPCaptureDevice::Connect(const IPCameraSettings& settings,
                                                          ui::Dialog* previewWindow, int previewId) {
  auto camera = std::make_unique<CIPCaptureDevice>(settings);
  camera->Start(previewWindow, previewId);
  return camera;
}

void CIPCaptureDevice::Start(ui::Dialog* previewWindow, int previewId) {
  m_previewWindow = previewWindow;
  if (previewWindow) m_videoWindow.Attach(*previewWindow, previewId);
  if (previewWindow && previewWindow->HasItem(previewId)) {
    const ui::PixelRect rect = ui::ToPixels(previewWindow->Item(previewId).Rect());
    previewWidth_ = rect.width;
    previewHeight_ = rect.height;
  }
  Run(true);
  try {
    fetcher_ = std::jthread([this](std::stop_token stop) { FetchThread(std::move(stop)); });
  } catch (const std::system_error&) {
    // Started all the same, as the camera is there; it only has no pictures to give.
    m_frames->Stop();
  }
}

bool CIPCaptureDevice::Login() { return client_.Get(loginURL_, kLoginLimits, &cancel_).Answered(); }

HRESULT CIPCaptureDevice::Run(bool on) {
  if (!on) {
    m_state = kCameraStopped;
    previewOn_ = false;
    previewWatch_.Reset();
  } else if (m_state != kCameraRunning) {
    m_state = kCameraRunning;
    previewOn_ = true;
    if (previewWidth_ > 0 && previewHeight_ > 0) {
      previewWatch_.Watch(m_frames, previewWidth_, previewHeight_, kPreviewIntervalMs);
    }
  }
  return S_OK;
}

HRESULT CIPCaptureDevice::SetFullScreen(bool on) { return m_videoWindow.SetFullScreen(on, m_state == kCameraRunning); }

void CIPCaptureDevice::ToggleFullScreen() { m_videoWindow.ToggleFullScreen(m_state == kCameraRunning); }

void CIPCaptureDevice::Close() {
  Run(false);
  StopFetching();
  m_videoWindow.Detach();
  m_frames->Stop();
}

std::unique_ptr<imaging::Picture> CIPCaptureDevice::GetFrame(int width, int height) {
  return FrameFromStore(width, height);
}

void CIPCaptureDevice::StopFetching() {
  if (!fetcher_.joinable()) return;
  // Prompt: the stop ends the wait between requests and abandons a request in flight.
  fetcher_.request_stop();
  fetcher_.join();
}

void CIPCaptureDevice::FetchThread(std::stop_token stop) {
  pthread_setname_np(pthread_self(), kFetchThreadName);
  // The request in flight is abandoned, and a wait for the demand ends.
  const std::stop_callback onStop(stop, [this] {
    cancel_.Cancel();
    wake_.Set();
  });
  bool fetched = false;
  std::uint32_t lastStart = 0;
  for (;;) {
    wake_.Reset();
    if (stop.stop_requested()) return;
    if (!reachable_) {
      // Whoever watches: the camera is tried until it answers.
      if (retryPauseMs_ > 0 && clock_.WaitFor(retryPauseMs_, stop)) continue;
      if (!LogIn()) {
        if (stop.stop_requested()) return;
        Unreachable();
        retryPauseMs_ = std::clamp(2 * retryPauseMs_, kFirstRetryPauseMs, kLongestRetryPauseMs);
        continue;
      }
      reachable_ = true;
      showsNoVideo_ = false;
      retryPauseMs_ = 0;
      // Back: a picture at once for whoever watches.
      fetched = false;
    }
    const FrameStore::Demand demand = m_frames->CurrentDemand();
    if (!demand.watched) {
      wake_.Wait();
      continue;
    }
    const std::uint32_t interval = std::min(demand.intervalMs, kLongestFetchIntervalMs);
    // A reader that wants larger pictures than the last was decoded for gets one at once.
    const bool larger = demand.width > decodedForWidth_ || demand.height > decodedForHeight_;
    const std::uint32_t since = clock_.TickCount() - lastStart;
    if (fetched && !larger && since < interval) {
      // Woken early when the demand changes, or when a reader's interest lapses.
      clock_.WaitFor(std::min(interval - since, demand.lapseMs), wake_);
      continue;
    }
    // Counted from when the request was due, so the camera is asked at its readers' rate
    // however late the thread wakes.
    lastStart = fetched ? platform::PacedTick(lastStart, interval, clock_.TickCount()) : clock_.TickCount();
    fetched = true;
    Fetch(demand);
  }
}

bool CIPCaptureDevice::LogIn() {
  loginTick_ = clock_.TickCount();
  return Login();
}

void CIPCaptureDevice::Fetch(const FrameStore::Demand& demand) {
  ++requests_;
  // Asked for at this size, whatever the reply: a camera that gives no picture is asked again
  // at the readers' pace, not at once.
  decodedForWidth_ = demand.width;
  decodedForHeight_ = demand.height;
  platform::HttpResult reply = client_.Get(imageURL_, kPictureLimits, &cancel_);
  // The camera lost the session of its login (it restarted, or ended the session): a new login,
  // and the picture asked for again. Not more often than kReloginIntervalMs, for a camera that
  // refuses whatever it is given.
  const bool sessionRefused = reply.status == 401 || reply.status == 403;
  if (sessionRefused && clock_.TickCount() - loginTick_ >= kReloginIntervalMs && LogIn()) {
    ++requests_;
    reply = client_.Get(imageURL_, kPictureLimits, &cancel_);
  }
  // Abandoned: the camera is closing.
  if (reply.error == platform::HttpError::kCancelled) return;
  if (!reply.Answered()) {
    // The client's own failure: the camera cannot be reached.
    reachable_ = false;
    retryPauseMs_ = kFirstRetryPauseMs;
    Unreachable();
    return;
  }
  if (!reply.Ok()) {
    // Cut at the size limit, endless, too slow or broken off: not a whole picture.
    m_frames->PublishNothing();
  } else {
    bool whole = true;
    std::shared_ptr<const imaging::Picture> picture = Decode(reply.body, demand, whole);
    if (picture) {
      m_frames->Publish(std::move(picture), whole);
    } else {
      m_frames->PublishNothing();
    }
  }
  DrawPreviewIfDue();
}

void CIPCaptureDevice::Unreachable() {
  // Once per outage: the retries that fail after it change nothing readers see.
  if (!showsNoVideo_) {
    showsNoVideo_ = true;
    m_frames->PublishNoVideo();
    DrawPreviewIfDue(true);
  }
  if (reported_) return;
  reported_ = true;
  ReportUnreachable();
}

void CIPCaptureDevice::ReportUnreachable() {
  // Reported: the fetch thread goes on trying while the user reads it.
  ServerMessageBox("Can not connect to IP camera at server: %s port number: %d", m_settings.server.c_str(),
                   m_settings.port);
}

std::shared_ptr<const imaging::Picture> CIPCaptureDevice::Decode(const std::string& jpeg,
                                                                 const FrameStore::Demand& demand,
                                                                 bool& whole) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(jpeg.data()),
                                            jpeg.size());
  imaging::JpegHeader header;
  // A picture beyond the decode limits is refused before anything is allocated for it.
  if (!decoder_.ReadHeader(bytes, header) || !imaging::WithinDecodeLimits(header) || header.width < 1 ||
      header.height < 1 || header.width > imaging::Picture::kMaxDimension ||
      header.height > imaging::Picture::kMaxDimension) {
    return nullptr;
  }
  const int width = header.width;
  const int height = header.height;
  // Decoded at a fraction of its size in the DCT when every reader's size allows: far cheaper
  // than a full decode followed by the reduction.
  const imaging::JpegSize size = imaging::ReducedSize(width, height, demand.width, demand.height);
  whole = size.width == width && size.height == height;
  if (whole) {
    // No reader can have more than the camera's whole picture.
    decodedForWidth_ = std::numeric_limits<int>::max();
    decodedForHeight_ = std::numeric_limits<int>::max();
  }
  std::shared_ptr<imaging::Picture> picture;
  // A picture of the pool no reader holds, of this size if there is one. Only the pool hands
  // them to the store, so a count of one cannot grow behind its back.
  for (const auto& candidate : pictures_) {
    if (candidate && candidate.use_count() == 1 && candidate->Width() == size.width &&
        candidate->Height() == size.height) {
      picture = candidate;
      break;
    }
  }
  if (!picture) {
    for (auto& slot : pictures_) {
      if (slot && slot.use_count() != 1) continue;
      slot = imaging::Picture::Create(size.width, size.height);
      picture = slot;
      break;
    }
  }
  // Readers hold every picture of the pool: this one is theirs alone.
  if (!picture) picture = imaging::Picture::Create(size.width, size.height);
  if (!picture || !decoder_.DecompressInto(bytes, *picture)) return nullptr;
  return picture;
}

void CIPCaptureDevice::DrawPreviewIfDue(bool now) {
  // A window without the preview control has nothing to draw into.
  if (!previewOn_ || !m_previewWindow || previewWidth_ < 1 || previewHeight_ < 1) return;
  const std::uint32_t tick = clock_.TickCount();
  if (!now && previewDrawn_ && tick - previewTick_ < kPreviewIntervalMs) return;
  const FrameStore::Frame frame = m_frames->Latest();
  // Without a new picture the preview keeps the last one drawn.
  if (!frame.picture || frame.sequence == previewSequence_) return;
  const auto picture = m_frames->Scaled(frame, previewWidth_, previewHeight_);
  if (!picture) return;
  // Into the full-screen window while the camera is shown full screen.
  m_videoWindow.Draw(ToBitmap(*picture));
  previewDrawn_ = true;
  previewTick_ = tick;
  previewSequence_ = frame.sequence;
}

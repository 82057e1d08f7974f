// A network camera that serves single JPEG pictures over HTTP. It logs in once when started;
// a polling thread of its own then draws a picture into the camera's preview window once a
// second (into its full-screen window while it is shown full screen), and every GetFrame asks
// the camera for a fresh picture (callers asking at the same time share one request, never one
// begun before they asked).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "capture/capture_device.h"
#include "capture/full_screen_view.h"
#include "capture/ip_camera_settings.h"
#include "capture/shared_request.h"
#include "platform/http.h"
#include "platform/threading.h"
#include "ui/dialog.h"

class CIPCaptureDevice final : public CCaptureDevice {
 public:
  // Requests are bounded so a dead camera never holds the window's thread or a phone for long.
  static constexpr std::uint32_t kConnectTimeoutMs = 2000;
  static constexpr std::uint32_t kRequestTimeoutMs = 5000;
  // The most a picture may take; a longer reply is cut there and gives no picture.
  static constexpr std::size_t kMaxPictureBytes = 131072;
  static constexpr std::uint32_t kPollPeriodMs = 1000;

  using TimerFactory = std::function<std::unique_ptr<platform::WaitableTimer>()>;

  // Opens the camera's HTTP client (a cookie jar of its own, the proxy of the environment, the
  // program's name as user agent). `timers` makes each polling thread's timer; the machine's
  // periodic timer when empty.
  explicit CIPCaptureDevice(const IPCameraSettings& settings, TimerFactory timers = {});
  ~CIPCaptureDevice() override;

  // Makes and starts the camera of one IP camera list entry, drawing into preview control
  // `previewId` of `previewWindow`; none when it cannot be started.
  static std::unique_ptr<CCaptureDevice> Connect(const IPCameraSettings& settings,
                                                 ui::Dialog& previewWindow, int previewId);

  // Keeps the window, takes the preview control's size, logs in and starts polling. False when
  // the login request failed in the HTTP client (no connection, no such host, a bad URL); the
  // reply itself is not looked at.
  bool Start(ui::Dialog& previewWindow, int previewId);
  // Sends the login request and closes its reply unread; true when the camera answered.
  bool Login();

  HRESULT Run(bool on) override;
  // As a local camera's: on needs a running camera (E_FAIL otherwise).
  HRESULT SetFullScreen(bool on) override;
  void ToggleFullScreen() override;
  // A fresh picture at width × height: NO VIDEO when the camera cannot be reached, none when
  // its reply is not a whole picture (an error page, cut, too large, too slow).
  std::unique_ptr<imaging::Picture> GetFrame(int width, int height) override;
  void Close() override;

  const std::string& LoginURL() const { return loginURL_; }
  const std::string& ImageURL() const { return imageURL_; }
  int PreviewWidth() const { return previewWidth_; }
  int PreviewHeight() const { return previewHeight_; }
  // Polling threads started so far.
  int PollThreadsStarted() const { return pollThreadsStarted_; }
  // The full-screen window once the camera was shown full screen; nullptr before.
  CFullScreenWindow* FullScreenWindow() { return m_videoWindow.Window(); }

 private:
  struct Poller;
  std::unique_ptr<imaging::Picture> Frame(int width, int height, platform::HttpCancel* cancel);
  void PollThread(Poller& poller);
  void DrawPreview(platform::HttpCancel& cancel);
  void StartPolling();
  void StopPolling();

  const IPCameraSettings m_settings;
  const std::string loginURL_;
  const std::string imageURL_;
  const TimerFactory timers_;
  platform::HttpClient client_;
  SharedRequest pictures_;

  ui::Dialog* m_previewWindow = nullptr;
  int previewWidth_ = 0;
  int previewHeight_ = 0;
  int pollThreadsStarted_ = 0;
  FullScreenView m_videoWindow;
  // Last, so the thread ends before anything it uses goes.
  std::unique_ptr<Poller> poller_;
};

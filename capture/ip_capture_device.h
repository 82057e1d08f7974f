// A network camera that serves single JPEG pictures over HTTP. A fetch thread of its own logs
// in, then asks the camera for pictures as often as its most eager reader wants them (a
// phone's frame rate, the recorder's period, the preview's once a second; at most 30 a second,
// at least once every 5 s so that a watched picture stays live), one request at a time on a
// connection kept open, decodes each once, at the smallest of the decoder's reductions that
// still covers the largest size asked, and publishes it into the camera's FrameStore. Nobody
// watching, it asks for nothing. The preview (the full-screen window while the camera is shown
// full screen) is drawn from the same pictures once a second.
//
// Nothing waits for the camera to answer. A camera that cannot be reached shows NO VIDEO and is
// tried again, by a login, after a pause of 1 s that doubles up to 30 s; once it answers it is
// live again. The first time it cannot be reached the user is told, once. A camera that
// refuses pictures for want of a session (401, 403) is logged in again, at most every 5 s.
#pragma once

#include <atomic>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "capture/capture_device.h"
#include "capture/full_screen_view.h"
#include "capture/ip_camera_settings.h"
#include "imaging/jpeg.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/threading.h"
#include "ui/dialog.h"

class CIPCaptureDevice final : public CCaptureDevice {
 public:
  // Requests are bounded so a dead camera never holds its readers' pictures up for long.
  static constexpr std::uint32_t kConnectTimeoutMs = 2000;
  static constexpr std::uint32_t kRequestTimeoutMs = 5000;
  // The most a picture may take; a longer reply is cut there and gives no picture.
  static constexpr std::size_t kMaxPictureBytes = 131072;
  static constexpr std::uint32_t kPreviewIntervalMs = 1000;
  // The pauses before a camera that cannot be reached is tried again.
  static constexpr std::uint32_t kFirstRetryPauseMs = 1000;
  static constexpr std::uint32_t kLongestRetryPauseMs = 30000;
  // The shortest time between two logins made because the camera refused a picture.
  static constexpr std::uint32_t kReloginIntervalMs = 5000;
  // A watched camera is asked at least this often, so its picture never goes stale while it
  // answers.
  static constexpr std::uint32_t kLongestFetchIntervalMs = FrameStore::kStaleAfterMs / 2;
  // The fetch thread's name, as `top -H` and /proc show it.
  static constexpr const char* kFetchThreadName = "camera-fetch";

  // Opens the camera's HTTP client (a cookie jar of its own, the proxy of the environment, the
  // program's name as user agent). `clock` paces the requests and times the pictures.
  explicit CIPCaptureDevice(const IPCameraSettings& settings,
                            platform::Clock& clock = platform::SystemClock::Instance());
  ~CIPCaptureDevice() override;

  // Makes and starts the camera of one IP camera list entry, drawing into preview control
  // `previewId` of `previewWindow` (none: a camera without a preview). It connects on its own
  // thread.
  static std::unique_ptr<CCaptureDevice> Connect(const IPCameraSettings& settings,
                                                 ui::Dialog* previewWindow, int previewId);

  // Keeps the window (none: a camera without a preview), takes the preview control's size, and
  // starts the preview and the fetch thread, which logs in first. Returns at once.
  void Start(ui::Dialog* previewWindow, int previewId);
  // Sends the login request and closes its reply unread; true when the camera answered (the
  // reply itself is not looked at), false when the HTTP client failed (no connection, no such
  // host, a bad URL, no answer in time).
  bool Login();

  // Starts (2) or stops (0) the preview; the pictures go on for the other readers.
  HRESULT Run(bool on) override;
  // As a local camera's: on needs a running camera (E_FAIL otherwise).
  HRESULT SetFullScreen(bool on) override;
  void ToggleFullScreen() override;
  // The latest picture at width × height, without waiting: NO VIDEO before the first reply and
  // while the camera cannot be reached, none when its replies were never a whole picture (an
  // error page, cut, too large, too slow).
  std::unique_ptr<imaging::Picture> GetFrame(int width, int height) override;
  // Ends the fetch thread, even in the middle of a reply; readers keep the last picture.
  void Close() override;

  int PreviewWidth() const { return previewWidth_; }
  int PreviewHeight() const { return previewHeight_; }
  // Picture requests begun so far.
  std::uint64_t RequestsMade() const { return requests_; }
  // Whether the camera answered its last request (false before the first login).
  bool Reachable() const { return reachable_; }
  // The full-screen window once the camera was shown full screen; nullptr before.
  CFullScreenWindow* FullScreenWindow() { return m_videoWindow.Window(); }

 private:
  void FetchThread(std::stop_token stop);
  // A login of the fetch thread; false when the camera did not answer it.
  bool LogIn();
  // One request, its picture decoded for `demand` and published (nothing when the reply is no
  // whole picture), then the preview if due. A refused session is logged in again first, when
  // the last login is long enough ago.
  void Fetch(const FrameStore::Demand& demand);
  // The camera did not answer: NO VIDEO, shown in the preview at once, and the user told the
  // first time.
  void Unreachable();
  // Tells the user that the camera cannot be reached, without waiting for an answer.
  void ReportUnreachable();
  // The decoded picture of `jpeg` at the size `demand` needs; none when it is no picture.
  std::shared_ptr<const imaging::Picture> Decode(const std::string& jpeg,
                                                 const FrameStore::Demand& demand, bool& whole);
  // `now`: whatever the preview's pace.
  void DrawPreviewIfDue(bool now = false);
  void StopFetching();

  const IPCameraSettings m_settings;
  const std::string loginURL_;
  const std::string imageURL_;
  platform::Clock& clock_;
  platform::HttpClient client_;

  ui::Dialog* m_previewWindow = nullptr;
  int previewWidth_ = 0;
  int previewHeight_ = 0;
  // The preview's interest: its size never makes the camera decode larger.
  FrameWatch previewWatch_{false};
  std::atomic<bool> previewOn_{false};
  std::atomic<std::uint64_t> requests_{0};
  std::atomic<bool> reachable_{false};

  // What the fetch thread alone uses: the decoder, the pictures it decodes into (each reused
  // once no reader holds it), the size its last request was made for, and the preview's pace.
  imaging::JpegDecompressor decoder_;
  std::array<std::shared_ptr<imaging::Picture>, 3> pictures_;
  int decodedForWidth_ = 0;
  int decodedForHeight_ = 0;
  bool previewDrawn_ = false;
  std::uint32_t previewTick_ = 0;
  std::uint64_t previewSequence_ = 0;
  // The pause before the next try of a camera that cannot be reached; 0: try at once.
  std::uint32_t retryPauseMs_ = 0;
  std::uint32_t loginTick_ = 0;
  // NO VIDEO is published for the outage going on; the user was told of the first.
  bool showsNoVideo_ = false;
  bool reported_ = false;

  // Set when the readers' demand changes, and by the fetch thread's stop (the waits on the
  // demand are no stop-aware ones: they run on the camera's clock).
  platform::ManualResetEvent wake_;
  platform::HttpCancel cancel_;
  FullScreenView m_videoWindow;
  // Last, so the thread ends before anything it uses goes.
  std::jthread fetcher_;
};

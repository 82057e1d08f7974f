// The one stand-in camera of the tests: it makes its pictures when a reader takes one from its
// store, a grey level each following a script (or pictures given one by one), none when the
// script says so, and counts what was asked of it. Callable from several threads at once.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/capture_device.h"

namespace testsupport {

class FakeCamera final : public CCaptureDevice {
 public:
  // A level of the script that gives no new picture.
  static constexpr int kNoPicture = -1;

  // One level a picture taken, the last one repeated; the default gives no picture at all.
  // `clock` times the pictures.
  explicit FakeCamera(std::vector<int> levels = {kNoPicture},
                      platform::Clock& clock = platform::SystemClock::Instance());
  ~FakeCamera() override;

  // Answers the next pictures taken with these, before the script; nullptr gives none new.
  void Queue(std::unique_ptr<imaging::Picture> answer);
  // The size of the pictures of the script (352 × 288 unless set); readers get them scaled.
  void SetPictureSize(int width, int height);
  // `live` counts the fake cameras that exist: one more now, one fewer when this one goes.
  void CountLive(std::atomic<int>& live);

  HRESULT Run(bool on) override;
  HRESULT SetFullScreen(bool on) override;
  void ToggleFullScreen() override;
  std::unique_ptr<imaging::Picture> GetFrame(int width, int height) override;
  void Close() override;

  // What was asked of the camera; a test that keeps them reads them after the camera is gone.
  struct Counts {
    std::atomic<int> frames{0};          // pictures taken from its store
    std::atomic<int> closes{0};
    std::atomic<int> toggles{0};         // ToggleFullScreen calls
    std::atomic<int> fullScreenOffs{0};  // SetFullScreen(false) calls
  };
  const std::shared_ptr<Counts> counts = std::make_shared<Counts>();

 private:
  // The next answer of the queue or the script.
  std::unique_ptr<imaging::Picture> Next();

  std::mutex mutex_;
  std::vector<int> levels_;
  std::size_t next_ = 0;
  std::deque<std::unique_ptr<imaging::Picture>> queued_;
  int width_ = 352;
  int height_ = 288;
  std::atomic<int>* live_ = nullptr;
};

}  // namespace testsupport

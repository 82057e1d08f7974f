// The one stand-in camera of the tests: pictures of a grey level following a script (or given
// one by one), none when the script says so, pictures of a size other than the one asked for,
// and counts of what was asked of it. Callable from several threads at once.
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
  // A level of the script that gives no picture.
  static constexpr int kNoPicture = -1;

  // One level a GetFrame, the last one repeated; the default gives no picture at all.
  explicit FakeCamera(std::vector<int> levels = {kNoPicture});
  ~FakeCamera() override;

  // Answers the next GetFrame calls with these, before the script; nullptr answers none.
  void Queue(std::unique_ptr<imaging::Picture> answer);
  // Every picture is width × height, whatever was asked.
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
    std::atomic<int> frames{0};          // GetFrame calls
    std::atomic<int> closes{0};
    std::atomic<int> toggles{0};         // ToggleFullScreen calls
    std::atomic<int> fullScreenOffs{0};  // SetFullScreen(false) calls
  };
  const std::shared_ptr<Counts> counts = std::make_shared<Counts>();

 private:
  std::mutex mutex_;
  std::vector<int> levels_;
  std::size_t next_ = 0;
  std::deque<std::unique_ptr<imaging::Picture>> queued_;
  int width_ = 0;
  int height_ = 0;
  std::atomic<int>* live_ = nullptr;
};

}  // namespace testsupport

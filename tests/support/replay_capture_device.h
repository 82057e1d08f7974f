// A camera that replays a sequence of pictures, one per GetFrame, from the first again after
// the last: a camera for tests, benchmarks and demonstrations where no device is wanted.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/capture_device.h"

class CReplayCaptureDevice final : public CCaptureDevice {
 public:
  explicit CReplayCaptureDevice(std::vector<std::unique_ptr<imaging::Picture>> pictures);
  // The pictures of the JPEG files, in order; none when a file cannot be read or decoded.
  static std::unique_ptr<CReplayCaptureDevice> FromJpegFiles(
      const std::vector<std::filesystem::path>& files);

  HRESULT Run(bool on) override;
  // It has no full-screen view.
  HRESULT SetFullScreen(bool on) override;
  void ToggleFullScreen() override;
  // The next picture scaled to width × height while running; NO VIDEO when stopped or closed.
  std::unique_ptr<imaging::Picture> GetFrame(int width, int height) override;
  void Close() override;

  // How many pictures of the sequence GetFrame has handed out.
  std::size_t PicturesGiven() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<imaging::Picture>> pictures_;
  std::size_t next_ = 0;
  std::size_t given_ = 0;
};

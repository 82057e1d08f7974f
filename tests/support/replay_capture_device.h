// A camera that replays a sequence of pictures, the next one each time a reader takes a picture
// of it, from the first again after the last: a camera for tests, benchmarks and demonstrations
// where no device is wanted. Its pictures are in memory, so taking one never waits.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "capture/capture_device.h"

class CReplayCaptureDevice final : public CCaptureDevice {
 public:
  explicit CReplayCaptureDevice(std::vector<std::unique_ptr<imaging::Picture>> pictures);
  ~CReplayCaptureDevice() override;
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

  // How many pictures of the sequence have been handed out.
  std::size_t PicturesGiven() const;

 private:
  // Publishes the next picture of the sequence, or NO VIDEO.
  void PublishNext(FrameStore& store);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<const imaging::Picture>> pictures_;
  std::size_t next_ = 0;
  std::size_t given_ = 0;
};

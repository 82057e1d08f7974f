// A viewer source over a camera table, as the server's own will be: each picture is the camera's
// GetFrame at the size asked for, copied into the viewer's picture.
#pragma once

#include <atomic>
#include <cstring>

#include "capture/camera_table.h"
#include "web/viewer_source.h"

namespace bench {

class CameraTableSource : public web::ViewerSource {
 public:
  explicit CameraTableSource(CameraTable& cameras) : cameras_(cameras) {}

  std::string SiteName() override { return "Bench"; }
  std::vector<web::ViewerCamera> Cameras() override {
    std::vector<web::ViewerCamera> out;
    for (int i = 0; i < cameras_.CameraCount(); ++i) out.push_back({i, "Camera " + std::to_string(i), false});
    return out;
  }
  int CameraCount() override { return cameras_.CameraCount(); }
  bool CopyFrame(int camera, imaging::Picture& picture) override {
    const auto frame = cameras_.GetCameraFrame(camera, picture.Width(), picture.Height());
    if (!frame) return false;
    std::memcpy(picture.Bits(), frame->Bits(), picture.ByteCount());
    ++sequence_;
    return true;
  }
  // The replay camera moves on with every picture taken.
  std::uint64_t FrameSequence(int) override { return sequence_; }
  std::optional<web::PictureSize> FrameSize(int) override { return web::PictureSize{320, 240}; }
  bool IsCameraRecording(int) override { return false; }
  void StartCameraRecording(int) override {}
  void StopCameraRecording(int) override {}
  int CheckMotion() override { return -1; }
  std::int32_t EncodingQuality() override { return 85; }
  std::int32_t MinimumFrameInterval() override { return minimumInterval; }
  std::optional<std::string> ServerPassword() override { return std::string("bench"); }

  std::atomic<std::int32_t> minimumInterval{0};

 private:
  CameraTable& cameras_;
  std::atomic<std::uint64_t> sequence_{1};
};

}  // namespace bench

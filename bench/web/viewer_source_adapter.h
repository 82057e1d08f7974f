// A viewer source over a camera table, as the server's core is one: each camera's pictures come
// from its FrameStore.
#pragma once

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
  std::shared_ptr<FrameStore> CameraStore(int camera) override { return cameras_.StoreOf(camera); }
  bool IsCameraRecording(int) override { return false; }
  void StartCameraRecording(int) override {}
  void StopCameraRecording(int) override {}
  int CheckMotion() override { return -1; }
  std::int32_t EncodingQuality() override { return 85; }
  std::int32_t MinimumFrameInterval() override { return 0; }
  std::optional<std::string> ServerPassword() override { return std::string("bench"); }

 private:
  CameraTable& cameras_;
};

}  // namespace bench

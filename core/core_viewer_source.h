// What the web viewer's viewers see of the server core: its cameras' FrameStores, their names
// and recording, the phones' recording requests, the standby's motion check, and the settings
// that apply to viewers, read from the record in use at each call.
#pragma once

#include "web/viewer_source.h"

class CServerCore;

class CoreViewerSource final : public web::ViewerSource {
 public:
  explicit CoreViewerSource(CServerCore& core) : core_(core) {}

  std::string SiteName() override;
  std::vector<web::ViewerCamera> Cameras() override;
  int CameraCount() override;
  std::shared_ptr<FrameStore> CameraStore(int camera) override;
  bool IsCameraRecording(int camera) override;
  void StartCameraRecording(int camera) override;
  void StopCameraRecording(int camera) override;
  int CheckMotion() override;
  std::int32_t EncodingQuality() override;
  std::int32_t MinimumFrameInterval() override;
  std::optional<std::string> ServerPassword() override;

 private:
  CServerCore& core_;
};

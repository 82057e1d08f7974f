#include "core/core_viewer_source.h"

#include "core/server_core.h"

std::string CoreViewerSource::SiteName() { return core_.Settings()->Location; }

std::vector<web::ViewerCamera> CoreViewerSource::Cameras() {
  std::vector<web::ViewerCamera> cameras;
  CameraTable& table = core_.Cameras();
  for (int i = 0; i < table.CameraCount(); ++i) {
    std::string name = "Camera " + std::to_string(i + 1);
    table.WithCamera(i, [&](CCaptureDevice& camera) {
      if (!camera.m_name.empty()) name = camera.m_name;
    });
    cameras.push_back({i, name, core_.IsCameraRecording(i)});
  }
  return cameras;
}

int CoreViewerSource::CameraCount() { return core_.CameraCount(); }

std::shared_ptr<FrameStore> CoreViewerSource::CameraStore(int camera) { return core_.CameraStore(camera); }

bool CoreViewerSource::IsCameraRecording(int camera) { return core_.IsCameraRecording(camera); }

void CoreViewerSource::StartCameraRecording(int camera) { core_.StartCameraRecording(camera); }

void CoreViewerSource::StopCameraRecording(int camera) { core_.StopCameraRecording(camera); }

int CoreViewerSource::CheckMotion() { return core_.CheckMotion(); }

std::int32_t CoreViewerSource::EncodingQuality() { return core_.Settings()->EncodingQuality; }

std::int32_t CoreViewerSource::MinimumFrameInterval() { return core_.MinimumFrameInterval(); }

std::optional<std::string> CoreViewerSource::ServerPassword() {
  const std::shared_ptr<const ServerSettings> settings = core_.Settings();
  if (settings->ServerPasswordUnreadable) return std::nullopt;
  return settings->ServerPassword;
}

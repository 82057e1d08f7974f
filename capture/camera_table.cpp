#include "capture/camera_table.h"

#include "capture/no_video_frame.h"

namespace {

std::shared_ptr<FrameStore> MakeNoVideoStore() {
  auto store = std::make_shared<FrameStore>();
  store->PublishNoVideo();
  store->Stop();
  return store;
}

}  // namespace

CameraTable::~CameraTable() { DeleteCameras(); }

bool CameraTable::AddCamera(std::unique_ptr<CCaptureDevice>&& camera) {
  if (!camera) return false;
  std::lock_guard entry(m_changeWaiting);
  std::unique_lock guard(m_cameraGuard);
  if (m_cameraCount >= resources::kCameras) return false;
  m_cameras[static_cast<std::size_t>(m_cameraCount)] = camera.release();
  ++m_cameraCount;
  return true;
}

void CameraTable::StopDevices() {
  for (int i = 0; i < m_cameraCount; ++i) m_cameras[static_cast<std::size_t>(i)]->Close();
}

void CameraTable::DeleteCameras() {
  std::lock_guard entry(m_changeWaiting);
  std::unique_lock guard(m_cameraGuard);
  for (int i = 0; i < m_cameraCount; ++i) {
    delete m_cameras[static_cast<std::size_t>(i)];
    m_cameras[static_cast<std::size_t>(i)] = nullptr;
  }
  m_cameraCount = 0;
}

std::unique_ptr<imaging::Picture> CameraTable::GetCameraFrame(int index, int width,
                                                              int height) const {
  std::unique_ptr<imaging::Picture> picture;
  if (WithCamera(index, [&](CCaptureDevice& camera) { picture = camera.GetFrame(width, height); })) {
    return picture;
  }
  return NoVideoFrame(width, height);
}

std::shared_ptr<FrameStore> CameraTable::StoreOf(int index) const {
  std::shared_ptr<FrameStore> store;
  if (WithCamera(index, [&](CCaptureDevice& camera) { store = camera.Frames(); })) return store;
  static const std::shared_ptr<FrameStore> noVideo = MakeNoVideoStore();
  return noVideo;
}

int CameraTable::CameraCount() const {
  std::shared_lock guard = ReadGuard();
  return m_cameraCount;
}

#include "tests/support/replay_capture_device.h"

#include "imaging/jpeg_file.h"

CReplayCaptureDevice::CReplayCaptureDevice(std::vector<std::unique_ptr<imaging::Picture>> pictures) {
  pictures_.reserve(pictures.size());
  for (auto& picture : pictures) pictures_.push_back(std::move(picture));
  m_frames->SetOnDemand([this](FrameStore& store) { PublishNext(store); });
}

CReplayCaptureDevice::~CReplayCaptureDevice() {
  // Readers may hold the store longer than the camera lives.
  m_frames->SetOnDemand({});
  m_frames->Stop();
}

std::unique_ptr<CReplayCaptureDevice> CReplayCaptureDevice::FromJpegFiles(
    const std::vector<std::filesystem::path>& files) {
  std::vector<std::unique_ptr<imaging::Picture>> pictures;
  pictures.reserve(files.size());
  for (const auto& file : files) {
    auto picture = imaging::LoadJpegFile(file);
    if (!picture) return nullptr;
    pictures.push_back(std::move(picture));
  }
  return std::make_unique<CReplayCaptureDevice>(std::move(pictures));
}

HRESULT CReplayCaptureDevice::Run(bool on) {
  std::lock_guard lock(mutex_);
  m_state = on ? kCameraRunning : kCameraStopped;
  return S_OK;
}

HRESULT CReplayCaptureDevice::SetFullScreen(bool) { return S_OK; }

void CReplayCaptureDevice::ToggleFullScreen() {}

void CReplayCaptureDevice::PublishNext(FrameStore& store) {
  std::lock_guard lock(mutex_);
  if (m_state != kCameraRunning || pictures_.empty()) {
    store.PublishNoVideo();
    return;
  }
  store.Publish(pictures_[next_]);
  next_ = (next_ + 1) % pictures_.size();
  ++given_;
}

std::unique_ptr<imaging::Picture> CReplayCaptureDevice::GetFrame(int width, int height) {
  return FrameFromStore(width, height);
}

void CReplayCaptureDevice::Close() {
  std::lock_guard lock(mutex_);
  m_state = kCameraStopped;
  pictures_.clear();
  next_ = 0;
}

std::size_t CReplayCaptureDevice::PicturesGiven() const {
  std::lock_guard lock(mutex_);
  return given_;
}

#include "tests/support/fake_camera.h"

#include <algorithm>

namespace testsupport {

FakeCamera::FakeCamera(std::vector<int> levels, platform::Clock& clock)
    : CCaptureDevice(clock), levels_(std::move(levels)) {
  if (levels_.empty()) levels_.push_back(kNoPicture);
  m_frames->SetOnDemand([this](FrameStore& store) {
    ++counts->frames;
    if (std::unique_ptr<imaging::Picture> picture = Next()) store.Publish(std::move(picture));
  });
}

FakeCamera::~FakeCamera() {
  m_frames->SetOnDemand({});
  if (live_) --*live_;
}

void FakeCamera::Queue(std::unique_ptr<imaging::Picture> answer) {
  std::lock_guard lock(mutex_);
  queued_.push_back(std::move(answer));
}

void FakeCamera::SetPictureSize(int width, int height) {
  std::lock_guard lock(mutex_);
  width_ = width;
  height_ = height;
}

void FakeCamera::CountLive(std::atomic<int>& live) {
  live_ = &live;
  ++live;
}

std::unique_ptr<imaging::Picture> FakeCamera::Next() {
  std::lock_guard lock(mutex_);
  if (!queued_.empty()) {
    std::unique_ptr<imaging::Picture> answer = std::move(queued_.front());
    queued_.pop_front();
    return answer;
  }
  const int level = levels_[std::min(next_, levels_.size() - 1)];
  ++next_;
  if (level == kNoPicture) return nullptr;
  auto picture = imaging::Picture::Create(width_, height_);
  if (picture) std::fill(picture->Bits(), picture->Bits() + picture->ByteCount(), static_cast<std::uint8_t>(level));
  return picture;
}

HRESULT FakeCamera::Run(bool on) {
  m_state = on ? kCameraRunning : kCameraStopped;
  return S_OK;
}

HRESULT FakeCamera::SetFullScreen(bool on) {
  if (!on) ++counts->fullScreenOffs;
  return S_OK;
}

void FakeCamera::ToggleFullScreen() { ++counts->toggles; }

std::unique_ptr<imaging::Picture> FakeCamera::GetFrame(int width, int height) {
  return FrameFromStore(width, height);
}

void FakeCamera::Close() {
  ++counts->closes;
  m_state = kCameraStopped;
}

}  // namespace testsupport

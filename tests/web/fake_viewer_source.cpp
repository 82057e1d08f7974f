#include "tests/web/fake_viewer_source.h"

#include <cstring>
#include <utility>

#include "capture/no_video_frame.h"
#include "tests/imaging/test_pictures.h"

namespace webtest {

namespace {

// The recorded frames' own size.
constexpr int kVtestWidth = 768;
constexpr int kVtestHeight = 576;

void Mirror(imaging::Picture& picture) {
  for (int y = 0; y < picture.Height(); ++y) {
    std::uint8_t* row = picture.Bits() + static_cast<std::size_t>(y) * picture.Stride();
    for (int x = 0; x < picture.Width() / 2; ++x) {
      std::uint8_t* a = row + 3 * x;
      std::uint8_t* b = row + 3 * (picture.Width() - 1 - x);
      for (int k = 0; k < 3; ++k) std::swap(a[k], b[k]);
    }
  }
}

}  // namespace

FakeViewerSource::FakeViewerSource() : noVideo_(std::make_shared<FrameStore>()) {
  noVideo_->Publish(SharedNoVideoBitmap());
}

FakeViewerSource::~FakeViewerSource() {
  for (auto& camera : cameras_) camera->store->SetOnDemand({});
}

void FakeViewerSource::Add(Camera camera) {
  auto owned = std::make_unique<Camera>(std::move(camera));
  Camera* raw = owned.get();
  // Every picture taken is counted; a moving camera makes its next one for it. The store's
  // maker lock comes before mutex_, so it is set without mutex_ held.
  raw->store->SetOnDemand([this, raw](FrameStore&) {
    ++takes_;
    std::lock_guard inner(mutex_);
    if (!raw->moving) return;
    raw->shown = (raw->shown + 1) % raw->frames.size();
    PublishShown(*raw);
  });
  std::lock_guard lock(mutex_);
  PublishShown(*raw);
  cameras_.push_back(std::move(owned));
}

void FakeViewerSource::AddCamera(std::string name, const std::vector<int>& frames, bool mirrored) {
  Camera camera;
  camera.name = std::move(name);
  for (int number : frames) {
    std::unique_ptr<imaging::Picture> picture = testpictures::VtestFrame(number, kVtestWidth, kVtestHeight);
    if (!picture) continue;
    if (mirrored) Mirror(*picture);
    camera.frames.push_back(std::move(picture));
  }
  Add(std::move(camera));
}

void FakeViewerSource::AddUniformCamera(std::string name, std::uint8_t value) {
  Camera camera;
  camera.name = std::move(name);
  camera.frames.push_back(testpictures::Uniform(352, 288, value));
  Add(std::move(camera));
}

void FakeViewerSource::PublishShown(Camera& camera) {
  if (camera.frames.empty()) {
    camera.store->PublishNothing();
    return;
  }
  camera.store->Publish(camera.frames[camera.shown]);
}

void FakeViewerSource::Advance(int camera) {
  std::lock_guard lock(mutex_);
  Camera& c = *cameras_.at(static_cast<std::size_t>(camera));
  c.shown = (c.shown + 1) % c.frames.size();
  PublishShown(c);
}

void FakeViewerSource::SetMoving(int camera, bool moving) {
  std::lock_guard lock(mutex_);
  cameras_.at(static_cast<std::size_t>(camera))->moving = moving;
}

void FakeViewerSource::SetPassword(std::optional<std::string> password) {
  std::lock_guard lock(mutex_);
  password_ = std::move(password);
}

void FakeViewerSource::SetSite(std::string site) {
  std::lock_guard lock(mutex_);
  site_ = std::move(site);
}

void FakeViewerSource::ReportMotion(int camera) {
  std::lock_guard lock(mutex_);
  motion_ = camera;
}

std::unique_ptr<imaging::Picture> FakeViewerSource::Expected(int camera, int width, int height) {
  const std::shared_ptr<FrameStore> store = CameraStore(camera);
  const std::shared_ptr<const imaging::Picture> scaled = store->Scaled(store->Latest(), width, height);
  auto picture = scaled ? imaging::Picture::Create(width, height) : nullptr;
  if (picture) std::memcpy(picture->Bits(), scaled->Bits(), picture->ByteCount());
  return picture;
}

std::string FakeViewerSource::SiteName() {
  std::lock_guard lock(mutex_);
  return site_;
}

std::vector<web::ViewerCamera> FakeViewerSource::Cameras() {
  std::lock_guard lock(mutex_);
  std::vector<web::ViewerCamera> out;
  for (std::size_t i = 0; i < cameras_.size(); ++i) {
    out.push_back({static_cast<int>(i), cameras_[i]->name, recording_.count(static_cast<int>(i)) != 0});
  }
  return out;
}

int FakeViewerSource::CameraCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(cameras_.size());
}

std::shared_ptr<FrameStore> FakeViewerSource::CameraStore(int camera) {
  std::lock_guard lock(mutex_);
  if (camera < 0 || camera >= static_cast<int>(cameras_.size())) return noVideo_;
  return cameras_[static_cast<std::size_t>(camera)]->store;
}

bool FakeViewerSource::IsCameraRecording(int camera) {
  std::lock_guard lock(mutex_);
  return recording_.count(camera) != 0;
}

void FakeViewerSource::StartCameraRecording(int camera) {
  std::lock_guard lock(mutex_);
  if (camera < static_cast<int>(cameras_.size())) recording_.insert(camera);
}

void FakeViewerSource::StopCameraRecording(int camera) {
  std::lock_guard lock(mutex_);
  recording_.erase(camera);
}

int FakeViewerSource::CheckMotion() {
  ++motionChecks_;
  std::lock_guard lock(mutex_);
  return std::exchange(motion_, -1);
}

std::optional<std::string> FakeViewerSource::ServerPassword() {
  std::lock_guard lock(mutex_);
  return password_;
}

}  // namespace webtest

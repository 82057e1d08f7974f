#include "tests/web/fake_viewer_source.h"

#include <cstring>
#include <utility>

#include "imaging/picture.h"
#include "imaging/thumbnail.h"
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

FakeViewerSource::FakeViewerSource() = default;

void FakeViewerSource::AddCamera(std::string name, const std::vector<int>& frames, bool mirrored) {
  Camera camera;
  camera.name = std::move(name);
  for (int number : frames) {
    std::unique_ptr<imaging::Picture> picture = testpictures::VtestFrame(number, kVtestWidth, kVtestHeight);
    if (!picture) continue;
    if (mirrored) Mirror(*picture);
    camera.frames.push_back(std::move(picture));
  }
  std::lock_guard lock(mutex_);
  cameras_.push_back(std::move(camera));
}

void FakeViewerSource::AddUniformCamera(std::string name, std::uint8_t value) {
  Camera camera;
  camera.name = std::move(name);
  camera.frames.push_back(testpictures::Uniform(352, 288, value));
  std::lock_guard lock(mutex_);
  cameras_.push_back(std::move(camera));
}

void FakeViewerSource::Advance(int camera) {
  std::lock_guard lock(mutex_);
  Camera& c = cameras_.at(static_cast<std::size_t>(camera));
  c.shown = (c.shown + 1) % c.frames.size();
  ++c.sequence;
}

void FakeViewerSource::SetMoving(int camera, bool moving) {
  std::lock_guard lock(mutex_);
  cameras_.at(static_cast<std::size_t>(camera)).moving = moving;
}

void FakeViewerSource::SetSilent(int camera, bool silent) {
  std::lock_guard lock(mutex_);
  cameras_.at(static_cast<std::size_t>(camera)).silent = silent;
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

bool FakeViewerSource::Scale(Camera& camera, imaging::Picture& out) {
  if (camera.silent || camera.frames.empty()) return false;
  const imaging::Picture& frame = *camera.frames[camera.shown];
  if (frame.Width() == out.Width() && frame.Height() == out.Height()) {
    std::memcpy(out.Bits(), frame.Bits(), frame.ByteCount());
    return true;
  }
  return imaging::ScaleInto(frame, out);
}

std::unique_ptr<imaging::Picture> FakeViewerSource::Expected(int camera, int width, int height) {
  auto picture = imaging::Picture::Create(width, height);
  std::lock_guard lock(mutex_);
  if (!picture || !Scale(cameras_.at(static_cast<std::size_t>(camera)), *picture)) return nullptr;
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
    out.push_back({static_cast<int>(i), cameras_[i].name, recording_.count(static_cast<int>(i)) != 0});
  }
  return out;
}

int FakeViewerSource::CameraCount() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(cameras_.size());
}

bool FakeViewerSource::CopyFrame(int camera, imaging::Picture& picture) {
  ++copies_;
  std::lock_guard lock(mutex_);
  if (camera < 0 || camera >= static_cast<int>(cameras_.size())) {
    const std::unique_ptr<imaging::Picture> none = NoVideoFrame(picture.Width(), picture.Height());
    if (!none) return false;
    std::memcpy(picture.Bits(), none->Bits(), picture.ByteCount());
    return true;
  }
  Camera& c = cameras_[static_cast<std::size_t>(camera)];
  if (!Scale(c, picture)) return false;
  if (c.moving) {
    c.shown = (c.shown + 1) % c.frames.size();
    ++c.sequence;
  }
  return true;
}

std::uint64_t FakeViewerSource::FrameSequence(int camera) {
  ++sequenceQueries_;
  std::lock_guard lock(mutex_);
  return cameras_.at(static_cast<std::size_t>(camera)).sequence;
}

std::optional<web::PictureSize> FakeViewerSource::FrameSize(int camera) {
  std::lock_guard lock(mutex_);
  const Camera& c = cameras_.at(static_cast<std::size_t>(camera));
  if (c.frames.empty()) return std::nullopt;
  return web::PictureSize{c.frames[0]->Width(), c.frames[0]->Height()};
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

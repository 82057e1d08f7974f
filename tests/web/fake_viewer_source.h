// A viewer source for the web viewer's tests: cameras showing recorded test frames (or plain
// fills) through FrameStores of their own, as the server's cameras publish theirs; recording
// switched on and off in memory, motion that the test reports, and a password the test sets.
// Thread-safe.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "capture/frame_store.h"
#include "imaging/picture.h"
#include "web/viewer_source.h"

namespace webtest {

class FakeViewerSource : public web::ViewerSource {
 public:
  FakeViewerSource();
  ~FakeViewerSource() override;

  // A camera that shows the recorded frames `frames` (numbers 1 to 400) one after another, one
  // further at each Advance (or at each picture taken, when moving); mirrored side to side
  // when asked, so two cameras can show the same frames and still differ.
  void AddCamera(std::string name, const std::vector<int>& frames, bool mirrored = false);
  // A camera whose every pixel byte is `value`, for tests that need no recorded frames.
  void AddUniformCamera(std::string name, std::uint8_t value);
  // The camera's next picture, published.
  void Advance(int camera);
  // Every picture taken moves the camera on (a busy scene).
  void SetMoving(int camera, bool moving);
  void SetPassword(std::optional<std::string> password);
  void SetSite(std::string site);
  // The next motion check reports motion on `camera`.
  void ReportMotion(int camera);
  // What the camera's store holds now, at width × height, as a stream takes it.
  std::unique_ptr<imaging::Picture> Expected(int camera, int width, int height);
  int MotionChecks() const { return motionChecks_; }
  // How often the cameras' pictures were taken from their stores, over all cameras.
  int Takes() const { return takes_; }

  std::string SiteName() override;
  std::vector<web::ViewerCamera> Cameras() override;
  int CameraCount() override;
  std::shared_ptr<FrameStore> CameraStore(int camera) override;
  bool IsCameraRecording(int camera) override;
  void StartCameraRecording(int camera) override;
  void StopCameraRecording(int camera) override;
  int CheckMotion() override;
  std::int32_t EncodingQuality() override { return 85; }
  std::int32_t MinimumFrameInterval() override { return minimumInterval_; }
  std::optional<std::string> ServerPassword() override;

  std::atomic<std::int32_t> minimumInterval_{62};

 private:
  struct Camera {
    std::string name;
    std::vector<std::shared_ptr<const imaging::Picture>> frames;
    std::shared_ptr<FrameStore> store = std::make_shared<FrameStore>();
    std::size_t shown = 0;
    bool moving = false;
  };
  // Publishes the camera's present picture. Under mutex_.
  void PublishShown(Camera& camera);
  void Add(Camera camera);

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Camera>> cameras_;
  std::shared_ptr<FrameStore> noVideo_;
  std::set<int> recording_;
  std::optional<std::string> password_;
  std::string site_ = "Test Site";
  int motion_ = -1;
  std::atomic<int> motionChecks_{0};
  std::atomic<int> takes_{0};
};

}  // namespace webtest

// What the recorder and the player are tested against: a fake owner whose timers run on the
// scripted screen's virtual clock (which moves the local-time clock along), replay cameras,
// recorded message boxes, and a recording folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture_device.h"
#include "dvr/dvr_owner.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_clock.h"
#include "ui/dialog.h"
#include "ui/scripted_renderer.h"

namespace dvrtest {

// A picture as the owner was handed it, with its time text.
struct ShownPicture {
  int camera = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  std::string text;
  int textX = 0;
  int textY = 0;
};

using testsupport::TempFolder;

// A limit on the size of files this process writes, for its lifetime: writes past it fail
// (with EFBIG, the signal ignored), as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  std::uint64_t savedCurrent_ = 0;
  void (*savedHandler_)(int) = nullptr;
};

// A FIFO at `path`, for code that must not wait in open() on it: should that code still be
// inside after a generous time-out, the guard opens the FIFO's other end, so the test fails
// instead of hanging.
class FifoGuard {
 public:
  explicit FifoGuard(std::string path);
  ~FifoGuard();
  FifoGuard(const FifoGuard&) = delete;
  FifoGuard& operator=(const FifoGuard&) = delete;

  bool Made() const { return made_; }
  // Stops watching; true when the guard had to open the other end.
  bool Finish();

 private:
  std::string path_;
  bool made_ = false;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
  bool released_ = false;
  int releaseFd_ = -1;
  std::thread watch_;
};

// Boxes answered at once, each after a call of `tick` (when set), as a timer would be delivered
// by the window's loop running under a message box. Installs itself for its lifetime.
class TickingBoxes final : public platform::MessageBoxService {
 public:
  TickingBoxes() : previous_(platform::InstallMessageBoxes(this)) {}
  ~TickingBoxes() override { platform::InstallMessageBoxes(previous_); }
  int Show(const platform::MessageBoxRequest& request) override {
    texts.push_back(request.text);
    if (tick) tick();
    return platform::IDOK;
  }
  std::function<void()> tick;
  std::vector<std::string> texts;

 private:
  platform::MessageBoxService* previous_;
};

// A window whose timers call back with their id.
class TimerWindow : public ui::Dialog {
 public:
  TimerWindow();
  std::function<void(ui::UINT)> onTimer;
};

class FakeOwner : public dvr::DVRRecorderOwner, public dvr::DVRPlayerOwner {
 public:
  FakeOwner(ui::ScriptedRenderer& screen, testsupport::VirtualClock& clock);

  void StartTimer(ui::UINT id, std::uint32_t periodMs) override;
  void StopTimer(ui::UINT id) override;
  void SetCameraIndicator(int camera, bool recording, bool playing) override;
  platform::Clock& Clock() override { return clock_; }

  dvr::DVRSettings RecordingSettings() const override { return settings; }
  std::bitset<resources::kCameras> RecordingCameras() const override { return settings.RecordingCams; }
  int CameraCount() const override;
  std::shared_ptr<FrameStore> CameraStore(int camera) override;
  bool RecordingActive() const override { return recordingActive; }
  void RecordingFailed() override { ++failures; }

  bool ChooseRecording(const std::string& folder, std::string& dateText) override;
  bool PreviewSize(int camera, int& width, int& height) const override;
  void ShowPicture(int camera, const imaging::Picture& picture,
                   std::vector<ui::PictureText> texts) override;
  void SetTrackbarRange(int max, int lineSize, int pageSize) override;
  void SetTrackbarPos(int pos) override { trackbarPos = pos; }
  void PlaybackEnded() override {
    ++ended;
    if (onEnded) onEnded();
  }

  // Replay cameras of the recorded test frames, `count` frames each starting at `first`.
  void AddVtestCameras(int cameras, int first, int count);
  // A camera replaying the given test frames in order.
  void AddVtestCamera(const std::vector<int>& frames);
  // A camera replaying "W" (white), "B" (black) and "v<n>" (test frame n) pictures, in order.
  void AddMixedCamera(const std::string& pictures);

  TimerWindow window;
  dvr::DVRSettings settings;
  std::vector<std::unique_ptr<CCaptureDevice>> cameras;
  std::optional<int> cameraCountOverride;
  std::vector<int> framesAsked;  // camera of every CameraStore call
  bool recordingActive = false;
  int failures = 0;
  std::optional<std::string> choice;  // the date the user chooses; none cancels
  std::string chosenFolder;
  std::vector<ShownPicture> shown;
  std::map<int, char> lamps;  // 'R', 'G' or '-' per camera
  int trackbarMax = -1, trackbarLine = -1, trackbarPage = -1, trackbarPos = -1;
  int ended = 0;
  std::function<void()> onEnded;  // what the Stop button would do

 private:
  testsupport::VirtualClock& clock_;
};

// The fixture: a screen, a clock moved along with it, boxes, a folder and an owner.
class DvrTest : public ::testing::Test {
 protected:
  DvrTest();
  // Runs `ms` of virtual time.
  void Advance(std::uint32_t ms) { screen.AdvanceMs(ms); }
  std::string TodayFile();

  ui::ScriptedRenderer screen;
  testsupport::VirtualClock clock;
  testsupport::RecordingMessageBoxes boxes;
  TempFolder folder;
  FakeOwner owner{screen, clock};
};

// An independent reading of a day file's bytes, field by field, as the format lays them out.
struct ParsedRecord {
  int camera = 0;
  int type = 0;
  int kind = -1;
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> body;
  int hour = 0, minute = 0, second = 0;
};
std::vector<std::uint8_t> FileBytes(const std::string& path);
// The whole records; `rest` gets the bytes left after them.
std::vector<ParsedRecord> ParseDayFile(const std::vector<std::uint8_t>& bytes,
                                       std::size_t* rest = nullptr);
// "S0" for a start record of camera 0, "N2" for a next-frame record of camera 2.
std::string Layout(const std::vector<ParsedRecord>& records);

}  // namespace dvrtest

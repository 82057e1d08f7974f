// The main window's DVR controls: Record, Play, Faster, Slower, the playback trackbar, the
// per-camera lamps and "Enable Recording" boxes, the "Recorded Files" and "DVR Settings" menu
// commands, and the phones' requests to start and stop recording a camera. It owns the
// recorder and the player and is their owner towards the window; everything runs on the
// window's thread, and requests from other threads are carried over to it.
#pragma once

#include <atomic>
#include <bitset>
#include <functional>
#include <memory>
#include <mutex>

#include "dvr/dvr_owner.h"
#include "dvr/dvr_player.h"
#include "dvr/dvr_recorder.h"
#include "ui/dialog.h"
#include "ui/message_table.h"

namespace dvr {

// What the controls need of the main window beyond its controls.
class DVRHost {
 public:
  virtual ~DVRHost() = default;
  // Any thread.
  virtual DVRSettings RecordingSettings() const = 0;
  virtual std::bitset<kDvrCameras> RecordingCameras() const = 0;
  virtual int CameraCount() const = 0;
  virtual std::unique_ptr<imaging::Picture> CameraFrame(int camera, int width, int height) = 0;
  // Window's thread: applies `change` to the settings and saves them all.
  virtual void ChangeRecordingSettings(const std::function<void(DVRSettings&)>& change) = 0;
  // Run(on) on every camera of the camera table.
  virtual void RunCameras(bool on) = 0;
  virtual platform::Clock& Clock() = 0;
};

// Carries a phone's request over to the window's thread: wParam the camera, lParam 1 to start
// and 0 to stop recording it.
inline constexpr ui::UINT WM_DVR_CAMERA_RECORDING = ui::WM_APP + 80;

}  // namespace dvr

class CDVRControls final : public dvr::DVRRecorderOwner, public dvr::DVRPlayerOwner {
 public:
  static constexpr int IDC_RECORD = 1024;
  static constexpr int IDC_PLAY = 1028;
  static constexpr int IDC_FASTER = 1027;
  static constexpr int IDC_SLOWER = 1029;
  static constexpr int IDC_TRACKBAR = 1051;
  static constexpr int IDC_FIRST_ENABLE_RECORDING = 1101;
  static constexpr int IDC_FIRST_LAMP = 1201;
  static constexpr int IDC_FIRST_PREVIEW = 1301;
  static constexpr int ID_RECORDED_FILES = 32794;
  static constexpr int ID_DVR_SETTINGS = 32795;

  CDVRControls(ui::Dialog& window, dvr::DVRHost& host);
  ~CDVRControls() override;

  // The window's handlers of the DVR's buttons, boxes, trackbar, menu commands, timers and
  // carried-over requests.
  void Register(ui::MessageTable& table);
  // Start-up, once, after the cameras are found: the boxes from RecordingCams, then the
  // recorder (with the camera count now) and the player.
  void Create();
  // Start-up, once the server serves: with RecordOnStart set, a run of the enabled cameras
  // starts as the Record button starts one (and stops as it does: RecordOnStart stays set).
  void RecordOnStart();
  // Shutdown: playback and recording stop, whether or not they run. Safe to repeat.
  void Stop();
  // Runs `change`, which rebuilds the camera table. A run going on stops before it (no tick
  // sees a table half built) and starts again after it, with fresh start records for the
  // cameras of the new table, as a change of the enabled cameras restarts it.
  void WhileCamerasChange(const std::function<void()>& change);

  void OnRecord();
  void OnPlay();
  void OnHScroll(ui::UINT code);
  void OnEnableRecording(int id);
  void OnRecordedFiles();
  void OnDvrSettings();
  // True when a timer was the recorder's or the player's.
  bool OnTimer(ui::UINT id);

  // Set or clear camera i's bit (0 to 5) as its box would; other indexes are refused.
  void EnableCameraRecording(int camera);
  void DisableCameraRecording(int camera);
  // A phone's requests, from any thread.
  void StartCameraRecording(int camera);
  void StopCameraRecording(int camera);
  // Any thread.
  bool IsCameraRecording(int camera) const;
  // The full-screen view is refused during playback, with its message; true then.
  bool RefusesFullScreen();

  bool RecordingActive() const override { return m_recordingActive; }
  bool PlaybackActive() const { return m_playbackActive; }
  CDVRRecorder* Recorder() { return m_recorder.get(); }
  CDVRPlayer* Player() { return m_player.get(); }

  // The owner services for recorder and player.
  void StartTimer(ui::UINT id, std::uint32_t periodMs) override;
  void StopTimer(ui::UINT id) override;
  void SetCameraIndicator(int camera, bool recording, bool playing) override;
  platform::Clock& Clock() override { return m_host.Clock(); }
  dvr::DVRSettings RecordingSettings() const override { return m_host.RecordingSettings(); }
  std::bitset<dvr::kDvrCameras> RecordingCameras() const override;
  int CameraCount() const override { return m_host.CameraCount(); }
  std::unique_ptr<imaging::Picture> CameraFrame(int camera, int width, int height) override;
  void RecordingFailed() override;
  bool ChooseRecording(const std::string& folder, std::string& dateText) override;
  bool PreviewSize(int camera, int& width, int& height) const override;
  void ShowPicture(int camera, const imaging::Picture& picture,
                   std::vector<ui::PictureText> texts) override;
  void SetTrackbarRange(int max, int lineSize, int pageSize) override;
  void SetTrackbarPos(int pos) override;
  void PlaybackEnded() override;

 private:
  void ShowIdle();
  void SetCameraBit(int camera, bool on);
  void SetCameraRecording(int camera, bool on);
  void CameraRecordingRequest(int camera, bool start);

  ui::Dialog& m_window;
  dvr::DVRHost& m_host;
  std::unique_ptr<CDVRRecorder> m_recorder;
  // The recorder as link threads see it: they may already ask before it is created (a first
  // run can start the server while the settings load).
  std::atomic<const CDVRRecorder*> m_sharedRecorder{nullptr};
  std::unique_ptr<CDVRPlayer> m_player;
  std::atomic<bool> m_recordingActive{false};
  std::atomic<bool> m_playbackActive{false};
  int m_trackbarPos = 0;
  // Lets one phone request run at a time; recursive, as a request may run inside a message
  // box of another.
  std::recursive_mutex m_recordingLock;
};

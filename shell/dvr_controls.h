// The main window's DVR controls: Record, Play, Faster, Slower, the playback trackbar, the
// per-camera lamps and "Enable Recording" boxes, the "Recorded Files" and "DVR Settings" menu
// commands. Recording is the core's: Record and the boxes are commands to it, and the buttons,
// lamps and boxes show what it reports. The player is the window's own: it shows a recording in
// the previews on the window's timer 12, and these controls are its owner.
#pragma once

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "dvr/dvr_owner.h"
#include "dvr/dvr_player.h"
#include "resources/resource_ids.h"
#include "ui/message_table.h"

class CRSServerDlg;

class CDVRControls final : public dvr::DVRPlayerOwner {
 public:
  explicit CDVRControls(CRSServerDlg& dlg);
  ~CDVRControls() override;

  // The window's handlers of the DVR's buttons, boxes, trackbar, menu commands and timer.
  void Register(ui::MessageTable& table);
  // Shutdown: playback and recording stop, whether or not they run. Safe to repeat.
  void Stop();

  void OnRecord();
  void OnPlay();
  void OnHScroll(ui::UINT code);
  void OnEnableRecording(int id);
  void OnRecordedFiles();
  void OnDvrSettings();

  // What the core reports, shown: a run began or ended; the boxes of RecordingCams.
  void ShowRecording(bool active);
  void ShowRecordingCameras(const std::bitset<resources::kCameras>& cameras);
  // The full-screen view is refused during playback, with its message; true then.
  bool RefusesFullScreen();

  bool PlaybackActive() const { return m_playbackActive; }
  CDVRPlayer& Player() { return m_player; }

  // The owner services of the player (and of the recorder's lamps, as the core reports them).
  void StartTimer(ui::UINT id, std::uint32_t periodMs) override;
  void StopTimer(ui::UINT id) override;
  void SetCameraIndicator(int camera, bool recording, bool playing) override;
  platform::Clock& Clock() override;
  dvr::DVRSettings RecordingSettings() const override;
  bool ChooseRecording(const std::string& folder, std::string& dateText) override;
  bool PreviewSize(int camera, int& width, int& height) const override;
  void ShowPicture(int camera, const imaging::Picture& picture,
                   std::vector<ui::PictureText> texts) override;
  void SetTrackbarRange(int max, int lineSize, int pageSize) override;
  void SetTrackbarPos(int pos) override;
  void PlaybackEnded() override;

 private:
  void ShowIdle();

  CRSServerDlg& m_dlg;
  CDVRPlayer m_player;
  bool m_playbackActive = false;
  int m_trackbarPos = 0;
};

// The main window's DVR: the recorder, the player and their controls, with what they need of
// the window (the settings, the camera table, the clock) supplied from the controller.
#pragma once

#include "dvr/dvr_controls.h"
#include "ui/message_table.h"

class CRSServerDlg;

class CMainWindowDVR final : public dvr::DVRHost {
 public:
  explicit CMainWindowDVR(CRSServerDlg& dlg);

  // The DVR's buttons, boxes, trackbar, menu commands and timers 11 and 12.
  void Register(ui::MessageTable& table);
  // Start-up, after the settings are loaded and the cameras are found.
  void Create() { m_controls.Create(); }
  // Start-up, once the server serves: the run that RecordOnStart asks for.
  void RecordOnStart() { m_controls.RecordOnStart(); }
  // Shutdown: playback, then recording.
  void Stop() { m_controls.Stop(); }
  CDVRControls& Controls() { return m_controls; }

  dvr::DVRSettings RecordingSettings() const override;
  std::bitset<dvr::kDvrCameras> RecordingCameras() const override;
  int CameraCount() const override;
  std::unique_ptr<imaging::Picture> CameraFrame(int camera, int width, int height) override;
  void ChangeRecordingSettings(const std::function<void(dvr::DVRSettings&)>& change) override;
  void RunCameras(bool on) override;
  platform::Clock& Clock() override;

 private:
  CRSServerDlg& m_dlg;
  CDVRControls m_controls;
};

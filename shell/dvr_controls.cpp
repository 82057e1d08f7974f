#include "shell/dvr_controls.h"

#include "shell/recording_settings_record.h"
#include "shell/rs_server_dlg.h"

CMainWindowDVR::CMainWindowDVR(CRSServerDlg& dlg) : m_dlg(dlg), m_controls(dlg, *this) {}

void CMainWindowDVR::Register(ui::MessageTable& table) {
  m_controls.Register(table);
  table.OnMessage(ui::WM_TIMER, [this](ui::WPARAM id, ui::LPARAM) {
    m_controls.OnTimer(static_cast<ui::UINT>(id));
    return ui::LRESULT{0};
  });
}

dvr::DVRSettings CMainWindowDVR::RecordingSettings() const {
  std::lock_guard lock(m_dlg.m_settingsLock);
  return RecordingSettingsOf(m_dlg.m_settings);
}

std::bitset<dvr::kDvrCameras> CMainWindowDVR::RecordingCameras() const {
  std::lock_guard lock(m_dlg.m_settingsLock);
  return m_dlg.m_settings.RecordingCams;
}

int CMainWindowDVR::CameraCount() const { return m_dlg.m_cameraTable.CameraCount(); }

std::unique_ptr<imaging::Picture> CMainWindowDVR::CameraFrame(int camera, int width, int height) {
  return m_dlg.m_cameraTable.GetCameraFrame(camera, width, height);
}

void CMainWindowDVR::ChangeRecordingSettings(const std::function<void(dvr::DVRSettings&)>& change) {
  m_dlg.ChangeSettings(RecordingSettingsChange(change));
}

void CMainWindowDVR::RunCameras(bool on) {
  const CameraTable& cameras = m_dlg.m_cameraTable;
  for (int i = 0; i < cameras.m_cameraCount; ++i) {
    cameras.m_cameras[static_cast<std::size_t>(i)]->Run(on);
  }
}

platform::Clock& CMainWindowDVR::Clock() { return platform::SystemClock::Instance(); }

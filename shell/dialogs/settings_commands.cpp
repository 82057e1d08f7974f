#include "shell/dialogs/settings_commands.h"

#include "resources/resource_ids.h"
#include "shell/dialogs/about_dlg.h"
#include "shell/dialogs/encoding_quality_dlg.h"
#include "shell/dialogs/max_framerate_dlg.h"
#include "shell/dialogs/motion_detection_dlg.h"
#include "shell/dialogs/server_password_dlg.h"
#include "shell/dialogs/server_port_dlg.h"

bool RunServerPortsCommand(const ServerSettings& settings, const SaveSettingsCallback& saveSettings,
                           const RestartServerCallback& restartServer, ui::Dialog* owner) {
  CServerPortDlg dlg(owner);
  dlg.m_serverPort = settings.ServerPort;
  dlg.m_serverCmdPort = settings.ServerCmdPort;
  if (dlg.DoModal() != resources::IDOK) return false;
  saveSettings([&dlg](ServerSettings& s) {
    s.ServerPort = dlg.m_serverPort;
    s.ServerCmdPort = dlg.m_serverCmdPort;
  });
  restartServer();
  return true;
}

bool RunServerPasswordCommand(const ServerSettings& settings, const SaveSettingsCallback& saveSettings,
                              ui::Dialog* owner) {
  CServerPasswordDlg dlg(owner);
  dlg.m_password = settings.ServerPassword;
  dlg.m_verifyPassword = settings.ServerPassword;
  if (dlg.DoModal() != resources::IDOK) return false;
  saveSettings([&dlg](ServerSettings& s) {
    s.ServerPassword = dlg.m_password;
    s.ServerPasswordUnreadable = false;
  });
  return true;
}

bool RunEncodingQualityCommand(const ServerSettings& settings, const SaveSettingsCallback& saveSettings,
                               ui::Dialog* owner) {
  CEncodingQualityDlg dlg(owner);
  dlg.m_encodingQuality = settings.EncodingQuality;
  if (dlg.DoModal() != resources::IDOK) return false;
  saveSettings([&dlg](ServerSettings& s) { s.EncodingQuality = dlg.m_encodingQuality; });
  return true;
}

bool RunMotionDetectionCommand(const ServerSettings& settings, const SaveSettingsCallback& saveSettings,
                               ui::Dialog* owner) {
  CMotionDetectionDlg dlg(owner);
  dlg.m_motionSensitivity = settings.MotionDetectionSensibility;
  if (dlg.DoModal() != resources::IDOK) return false;
  saveSettings([&dlg](ServerSettings& s) { s.MotionDetectionSensibility = dlg.m_motionSensitivity; });
  return true;
}

bool RunMaxFrameRateCommand(const ServerSettings& settings, const SaveSettingsCallback& saveSettings,
                            ui::Dialog* owner) {
  CMaxFramerateDlg dlg(owner);
  dlg.m_maxFrameRate = settings.MaxFrameRate;
  if (dlg.DoModal() != resources::IDOK) return false;
  saveSettings([&dlg](ServerSettings& s) { s.MaxFrameRate = dlg.m_maxFrameRate; });
  return true;
}

void RunAboutCommand(ui::Dialog* owner) {
  CAboutDlg dlg(owner);
  dlg.DoModal();
}

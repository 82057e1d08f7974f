#include "shell/settings_menu.h"

#include "resources/resource_ids.h"
#include "shell/dialogs/access_settings_command.h"
#include "shell/dialogs/settings_commands.h"
#include "shell/rs_server_dlg.h"

CSettingsMenu::CSettingsMenu(CRSServerDlg& dlg) : m_dlg(dlg) {}

void CSettingsMenu::Register(ui::MessageTable& table) {
  // The dialogs read the record directly: the window's thread is its only writer.
  const SaveSettingsCallback apply = [this](const SettingsChange& change) { m_dlg.ChangeSettings(change); };
  table.OnCommand(resources::ID_SERVER_PORTS, [this, apply] {
    RunServerPortsCommand(m_dlg.m_settings, apply, [this] { m_dlg.RestartServer(); }, &m_dlg);
  });
  table.OnCommand(resources::ID_SERVER_PASSWORD,
                  [this, apply] { RunServerPasswordCommand(m_dlg.m_settings, apply, &m_dlg); });
  table.OnCommand(resources::ID_ENCODING_QUALITY,
                  [this, apply] { RunEncodingQualityCommand(m_dlg.m_settings, apply, &m_dlg); });
  table.OnCommand(resources::ID_MOTION_DETECTION, [this, apply] {
    RunMotionDetectionCommand(m_dlg.m_settings, m_dlg.m_cameraTable, apply, &m_dlg);
  });
  table.OnCommand(resources::ID_MAX_FRAME_RATE,
                  [this, apply] { RunMaxFrameRateCommand(m_dlg.m_settings, apply, &m_dlg); });
  table.OnCommand(resources::ID_ABOUT, [this] { RunAboutCommand(&m_dlg); });
  // Access Settings: saved and the server restarted on every OK.
  table.OnCommand(resources::ID_ACCESS_SETTINGS, [this, apply] {
    RunAccessSettingsCommand(m_dlg.m_settings, apply, [this] { m_dlg.RestartServer(); }, &m_dlg);
  });
}

#include "shell/settings_menu.h"

#include "platform/paths.h"
#include "resources/resource_ids.h"
#include "shell/dialogs/access_settings_command.h"
#include "shell/dialogs/settings_commands.h"
#include "shell/dialogs/web_viewer_command.h"
#include "shell/rs_server_dlg.h"

CSettingsMenu::CSettingsMenu(CRSServerDlg& dlg) : m_dlg(dlg) {}

void CSettingsMenu::Register(ui::MessageTable& table) {
  // Each dialog is filled from the record in use when it opens; its OK applies the fields it
  // edits to the record in use then.
  const SaveSettingsCallback apply = [this](const SettingsChange& change) { m_dlg.ChangeSettings(change); };
  const RestartServerCallback restart = [this] { m_dlg.RestartServer(); };
  table.OnCommand(resources::ID_SERVER_PORTS, [this, apply, restart] {
    RunServerPortsCommand(*m_dlg.Core().Settings(), apply, restart, &m_dlg);
  });
  table.OnCommand(resources::ID_SERVER_PASSWORD,
                  [this, apply] { RunServerPasswordCommand(*m_dlg.Core().Settings(), apply, &m_dlg); });
  table.OnCommand(resources::ID_ENCODING_QUALITY,
                  [this, apply] { RunEncodingQualityCommand(*m_dlg.Core().Settings(), apply, &m_dlg); });
  table.OnCommand(resources::ID_MOTION_DETECTION,
                  [this, apply] { RunMotionDetectionCommand(*m_dlg.Core().Settings(), apply, &m_dlg); });
  table.OnCommand(resources::ID_MAX_FRAME_RATE,
                  [this, apply] { RunMaxFrameRateCommand(*m_dlg.Core().Settings(), apply, &m_dlg); });
  table.OnCommand(resources::ID_ABOUT, [this] { RunAboutCommand(&m_dlg); });
  table.OnCommand(resources::ID_WEB_VIEWER, [this, apply] {
    RunWebViewerCommand(*m_dlg.Core().Settings(), platform::SettingsFolder(), apply, &m_dlg);
  });
  // Access Settings: saved and the server restarted on every OK.
  table.OnCommand(resources::ID_ACCESS_SETTINGS, [this, apply, restart] {
    RunAccessSettingsCommand(*m_dlg.Core().Settings(), apply, restart, &m_dlg);
  });
}

#include "shell/settings_menu.h"

#include "platform/paths.h"
#include "shell/dialogs/access_settings_command.h"
#include "shell/dialogs/settings_commands.h"
#include "shell/dialogs/web_viewer_command.h"
#include "shell/rs_server_dlg.h"

namespace {

constexpr int ID_SERVER_PORTS = 32772;
constexpr int ID_SERVER_PASSWORD = 32773;
constexpr int ID_ENCODING_QUALITY = 32774;
constexpr int ID_ABOUT = 32775;
constexpr int ID_MOTION_DETECTION = 32786;
constexpr int ID_MAX_FRAME_RATE = 32789;
constexpr int ID_ACCESS_SETTINGS = 32787;
constexpr int ID_WEB_VIEWER = 32810;

}  // namespace

CSettingsMenu::CSettingsMenu(CRSServerDlg& dlg) : m_dlg(dlg) {}

void CSettingsMenu::Register(ui::MessageTable& table) {
  // The dialogs read the record directly: the window's thread is its only writer.
  const SaveSettingsCallback apply = [this](const SettingsChange& change) { m_dlg.ChangeSettings(change); };
  table.OnCommand(ID_SERVER_PORTS, [this, apply] {
    RunServerPortsCommand(m_dlg.m_settings, apply, [this] { m_dlg.RestartServer(); }, &m_dlg);
  });
  table.OnCommand(ID_SERVER_PASSWORD,
                  [this, apply] { RunServerPasswordCommand(m_dlg.m_settings, apply, &m_dlg); });
  table.OnCommand(ID_ENCODING_QUALITY,
                  [this, apply] { RunEncodingQualityCommand(m_dlg.m_settings, apply, &m_dlg); });
  table.OnCommand(ID_MOTION_DETECTION, [this, apply] {
    RunMotionDetectionCommand(m_dlg.m_settings, m_dlg.m_cameraTable, apply, &m_dlg);
  });
  table.OnCommand(ID_MAX_FRAME_RATE,
                  [this, apply] { RunMaxFrameRateCommand(m_dlg.m_settings, apply, &m_dlg); });
  table.OnCommand(ID_ABOUT, [this] { RunAboutCommand(&m_dlg); });
  table.OnCommand(ID_WEB_VIEWER, [this, apply] {
    RunWebViewerCommand(m_dlg.m_settings, platform::SettingsFolder(), apply, &m_dlg);
  });
  // Access Settings: saved and the server restarted on every OK.
  table.OnCommand(ID_ACCESS_SETTINGS, [this, apply] {
    RunAccessSettingsCommand(m_dlg.m_settings, apply, [this] { m_dlg.RestartServer(); }, &m_dlg);
  });
}

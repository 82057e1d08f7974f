#include "shell/rs_server_dlg.h"

#include "platform/message_box.h"
#include "platform/trace.h"
#include "resources/bitmap.h"
#include "resources/colours.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "shell/dialogs/settings_commands.h"
#include "shell/first_run_setup.h"
#include "shell/settings_store.h"

namespace {

constexpr LampColor kLampColors[] = {LampColor::Green, LampColor::Grey, LampColor::Red};

constexpr int kTrackbar = 1051;
constexpr int kPanelTitleStatus = 1059;
constexpr int kPanelTitleDvr = 1060;

}  // namespace

CRSServerDlg::CRSServerDlg()
    : ui::Dialog(resources::IDD_MAIN_WINDOW),
      m_phoneRequests(*this),
      m_phoneServer(m_phoneRequests),
      m_cameraCommands(*this),
      m_settingsMenu(*this),
      m_dvr(*this) {
  RegisterMessages();
  // Kept hidden for the whole run; shown while a link tries to reach the relay.
  m_infoDlg.Create();
}

CRSServerDlg::~CRSServerDlg() {
  m_phoneServer.StopServer();
  m_phoneServer.DestroyLinks();
  m_infoDlg.DestroyWindow();
}

void CRSServerDlg::RegisterMessages() {
  ui::MessageTable& table = Messages();
  m_settingsMenu.Register(table);
  m_phoneRequests.Register(table);
  m_cameraCommands.Register(table);
  m_dvr.Register(table);
  table.OnMessage(ui::WM_SYSCOMMAND, [this](ui::WPARAM command, ui::LPARAM lParam) {
    return OnSysCommand(command, lParam);
  });
  table.OnMessage(ui::WM_DESTROY, [this](ui::WPARAM wParam, ui::LPARAM lParam) {
    // The second run of the shutdown finds everything stopped.
    Cleanup();
    if (!HasEnded()) EndDialog(resources::IDCANCEL);
    return DefWindowProc(ui::WM_DESTROY, wParam, lParam);
  });
  // Esc never ends the program, whose phones and recording a stray key would stop: like Enter
  // it only takes the cameras out of full screen. The close box and "E&xit" end it.
  table.OnMessage(ui::WM_KEYDOWN, [this](ui::WPARAM key, ui::LPARAM lParam) {
    if (key != ui::VK_ESCAPE) return DefWindowProc(ui::WM_KEYDOWN, key, lParam);
    m_cameraCommands.LeaveFullScreen();
    return ui::LRESULT{0};
  });
  table.OnMessage(WM_TERMINATE_PROGRAM, [this](ui::WPARAM, ui::LPARAM) {
    Cleanup();
    EndDialog(resources::IDCANCEL);
    return ui::LRESULT{0};
  });
}

void CRSServerDlg::LoadSettings() {
  // Nothing serves phones yet while the settings load, so the set-up's dialogs may hold the lock.
  std::lock_guard lock(m_settingsLock);
  ::LoadSettings(m_settings, m_ipCameras, [this](ServerSettings& settings) { return FirstRunSetup(settings); });
}

bool CRSServerDlg::FirstRunSetup(ServerSettings& settings) {
  return RunFirstRunSetup(settings, m_ipCameras, [this] { RestartServer(); }, this);
}

void CRSServerDlg::ReportUnreadablePasswords() {
  if (m_settings.ServerPasswordUnreadable) {
    ServerMessageBox("The stored server password could not be read.\n"
                     "No phone can connect until a new server password is set.\n");
    RunServerPasswordCommand(
        m_settings, [this](const SettingsChange& change) { ChangeSettings(change); }, this);
  }
  std::string cameras;
  for (int i = 0; i < m_ipCameras.Count(); ++i) {
    if (!m_ipCameras[i].PasswordUnreadable()) continue;
    if (!cameras.empty()) cameras += ", ";
    cameras += m_ipCameras[i].server;
  }
  if (!cameras.empty()) {
    ServerMessageBox("The stored password of these IP cameras could not be read: %s.\n"
                     "Enter it again in the IP camera list.\n",
                     cameras.c_str());
  }
}

void CRSServerDlg::SaveSettings() { ::SaveSettings(m_settings, m_ipCameras); }

void CRSServerDlg::ChangeSettings(const SettingsChange& change) {
  {
    std::lock_guard lock(m_settingsLock);
    change(m_settings);
  }
  SaveSettings();
  ShowAccessInTitle();
}

void CRSServerDlg::ShowAccessInTitle() {
  bool reachable = false;
  {
    std::lock_guard lock(m_settingsLock);
    reachable = AnyPhoneHasAccess(m_settings);
  }
  const std::string& caption = Template()->caption;
  SetWindowText(reachable ? caption : caption + " — no phone has access");
}

void CRSServerDlg::StartServer() {
  if (!m_phoneServer.m_serverStopped) return;
  UpdateRelayConfiguration();
  m_phoneServer.StartServer();
}

void CRSServerDlg::UpdateRelayConfiguration() {
  std::int64_t lastUpdate = 0;
  {
    std::lock_guard lock(m_settingsLock);
    lastUpdate = m_settings.LastUpdate;
  }
  ::UpdateRelayConfiguration(lastUpdate, *m_clock, m_relayConfigurationUrl,
                             [this](const RelayConfiguration& configuration, std::int64_t now) {
                               ChangeSettings([&](ServerSettings& s) {
                                 StoreRelayConfiguration(configuration, now, s);
                               });
                             });
}

void CRSServerDlg::StopServer() { m_phoneServer.StopServer(); }

void CRSServerDlg::RestartServer() {
  StopServer();
  StartServer();
}

LampColor CRSServerDlg::Lamp(int lamp) const {
  const auto shown = Item(lamp).GetPicture().image;
  for (LampColor color : kLampColors) {
    if (shown == resources::LoadBitmap(static_cast<int>(color))) return color;
  }
  return LampColor::Grey;
}

bool CRSServerDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  const std::string about = resources::LoadString(resources::IDS_ABOUTBOX);
  if (!about.empty()) {
    GetSystemMenu().AppendSeparator();
    GetSystemMenu().AppendItem(about, resources::IDM_ABOUTBOX);
  }
  SetIcon(resources::LoadIcon(resources::IDI_MAIN_ICON));
  EnableItem(kTrackbar, false);
  GetSystemMenu().SetBackground(resources::kSteelBlue);
  if (ui::Menu* menu = GetMenu()) menu->SetBackground(resources::kSteelBlue);

  LoadSettings();
  ShowAccessInTitle();
  ReportUnreadablePasswords();
  if (FAILED(m_cameraCommands.InitCameras())) m_cameraCommands.StopDevices();
  // The boxes from RecordingCams, then the recorder and the player.
  m_dvr.Create();
  StartServer();
  m_dvr.RecordOnStart();
  return true;
}

std::optional<ui::ControlColours> CRSServerDlg::OnCtlColor(int id) {
  if (id == kPanelTitleStatus || id == kPanelTitleDvr) {
    return ui::ControlColours{0xFFFFFF, resources::kDarkBlue};
  }
  return ui::ControlColours{0x000000, resources::kSteelBlue};
}

// Enter never closes the window: it only ends a full-screen view.
void CRSServerDlg::OnOK() { m_cameraCommands.LeaveFullScreen(); }

// "E&xit" and the close button: while a full-screen view is on they end it, otherwise the
// program.
void CRSServerDlg::OnCancel() {
  if (m_cameraCommands.FullScreen()) {
    m_cameraCommands.LeaveFullScreen();
    return;
  }
  Cleanup();
  EndDialog(resources::IDCANCEL);
}

ui::LRESULT CRSServerDlg::OnSysCommand(ui::WPARAM command, ui::LPARAM lParam) {
  m_cameraCommands.LeaveFirstCameraFullScreen();
  if ((command & 0xFFF0) == resources::IDM_ABOUTBOX) {
    RunAboutCommand(this);
    return 0;
  }
  return DefWindowProc(ui::WM_SYSCOMMAND, command, lParam);
}

void CRSServerDlg::Cleanup() {
  // A termination request served from a box that the shutdown itself waits on finds it running.
  if (m_inCleanup) return;
  m_inCleanup = true;
  TRACE("Cleanup:\n");
  TRACE("_______\n");
  StopServer();
  TRACE("StopServer\n");
  m_infoDlg.DestroyWindow();
  m_dvr.Stop();
  TRACE("Stop Player/Recorder\n");
  m_cameraCommands.StopDevices();
  TRACE("StopDevices\n");
  m_inCleanup = false;
}

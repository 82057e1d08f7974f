#include "shell/rs_server_dlg.h"

#include "platform/message_box.h"
#include "platform/trace.h"
#include "resources/bitmap.h"
#include "resources/colours.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "shell/dialogs/settings_commands.h"
#include "shell/first_run_setup.h"

namespace {

constexpr LampColor kLampColors[] = {LampColor::Green, LampColor::Grey, LampColor::Red};

}  // namespace

CRSServerDlg::CRSServerDlg()
    : ui::Dialog(resources::IDD_MAIN_WINDOW),
      m_events(*this),
      m_core(m_events),
      m_cameraCommands(*this),
      m_settingsMenu(*this),
      m_dvr(*this) {
  m_core.m_previewWindow = this;
  RegisterMessages();
  // Kept hidden for the whole run; shown while a link tries to reach the relay.
  m_infoDlg.Create();
}

CRSServerDlg::~CRSServerDlg() {
  m_dvr.Stop();
  m_core.Stop();
  m_infoDlg.DestroyWindow();
}

void CRSServerDlg::RegisterMessages() {
  ui::MessageTable& table = Messages();
  m_events.Register(table);
  m_settingsMenu.Register(table);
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

bool CRSServerDlg::FirstRunSetup(ServerSettings& settings) {
  bool saved = true;
  // Each step's OK puts the record in use and saves it, so Access Settings' restart serves with
  // what the steps before it set.
  const SaveSettingsCallback save = [this, &settings, &saved](const SettingsChange& change) {
    change(settings);
    saved = m_core.ReplaceSettings(settings) && saved;
    ShowEvents();
  };
  RunFirstRunSetup(settings, save, [this] { RestartServer(); }, this);
  return saved;
}

void CRSServerDlg::AskForUnreadablePassword() {
  if (!m_core.Settings()->ServerPasswordUnreadable) return;
  // A step of the window's loop once the server serves: what the server reports meanwhile is
  // shown beneath the box, and the password dialog follows its answer.
  m_events.After([this] {
    platform::ShowMessageBox(ServerMessage("The stored server password could not be read.\n"
                                           "No phone can connect until a new server password is set.\n"));
    RunServerPasswordCommand(
        *m_core.Settings(), [this](const SettingsChange& change) { ChangeSettings(change); }, this);
  });
}

void CRSServerDlg::ChangeSettings(const SettingsChange& change) {
  m_core.ChangeSettings(change);
  ShowEvents();
}

void CRSServerDlg::StartServer() {
  m_core.StartServer();
  ShowEvents();
}

void CRSServerDlg::StopServer() {
  m_core.StopServer();
  ShowEvents();
}

void CRSServerDlg::RestartServer() {
  m_core.RestartServer();
  ShowEvents();
}

LampColor CRSServerDlg::Lamp(int lamp) const {
  const auto shown = Item(lamp).GetPicture().image;
  for (LampColor color : kLampColors) {
    if (shown == resources::LoadBitmap(static_cast<int>(color))) return color;
  }
  return LampColor::Grey;
}

void CRSServerDlg::ShowSettings(const ServerSettings& settings) {
  m_dvr.ShowRecordingCameras(settings.RecordingCams);
  // The caption, with "— no phone has access" after it while no phone may reach the server.
  if (!Template()) return;
  const std::string& caption = Template()->caption;
  SetWindowText(AnyPhoneHasAccess(settings) ? caption : caption + " — no phone has access");
}

void CRSServerDlg::ShowLamp(int lamp, LampColor color) {
  SetDlgItemBitmap(lamp, resources::LoadBitmap(static_cast<int>(color)));
}

void CRSServerDlg::ShowConnecting(int position) {
  if (!m_infoDlg.IsWindow()) return;
  m_infoDlg.SendDlgItemMessage(resources::IDC_CONNECTING_PROGRESS, ui::PBM_SETRANGE, 0, ui::MAKELPARAM(0, 100));
  MoveConnecting(position);
  m_infoDlg.ShowWindow(true);
}

void CRSServerDlg::MoveConnecting(int position) {
  if (!m_infoDlg.IsWindow()) return;
  m_infoDlg.SendDlgItemMessage(resources::IDC_CONNECTING_PROGRESS, ui::PBM_SETPOS,
                               static_cast<ui::WPARAM>(position), 0);
}

void CRSServerDlg::HideConnecting() {
  if (m_infoDlg.IsWindow()) m_infoDlg.ShowWindow(false);
}

bool CRSServerDlg::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  const std::string about = resources::LoadString(resources::IDS_ABOUTBOX);
  if (!about.empty()) {
    GetSystemMenu().AppendSeparator();
    GetSystemMenu().AppendItem(about, resources::IDM_ABOUTBOX);
  }
  SetIcon(resources::LoadIcon(resources::IDI_MAIN_ICON));
  EnableItem(resources::IDC_TRACKBAR, false);
  GetSystemMenu().SetBackground(resources::kSteelBlue);
  if (ui::Menu* menu = GetMenu()) menu->SetBackground(resources::kSteelBlue);

  m_core.LoadSettings([this](ServerSettings& settings) { return FirstRunSetup(settings); });
  // The cameras, the recorder, the server. What the start reported, its boxes among them, is
  // shown by the window's loop once the window is up and the server serves; nobody's answer
  // holds anything up.
  m_core.Start();
  AskForUnreadablePassword();
  return true;
}

std::optional<ui::ControlColours> CRSServerDlg::OnCtlColor(int id) {
  if (id == resources::IDC_STATUS_TITLE || id == resources::IDC_DVR_TITLE) {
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
  m_core.StopServer();
  TRACE("StopServer\n");
  m_infoDlg.DestroyWindow();
  m_dvr.Stop();
  TRACE("Stop Player/Recorder\n");
  // The web viewer too, then the cameras: a recording one of its viewers asked for meanwhile
  // stops with it, and none can begin once the window has stopped the recorder.
  m_core.Stop();
  TRACE("StopDevices\n");
  ShowEvents();
  m_inCleanup = false;
}

// The main window's own behaviour: its initialisation, the dispatch of commands, notifications
// and worker requests, the full-screen view of a camera, its colours, and the ordered shutdown.
#include "platform/trace.h"
#include "resources/bitmap.h"
#include "resources/colours.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "shell/dialogs/settings_commands.h"
#include "shell/rs_server_dlg.h"

namespace {

constexpr int kFirstPreview = 1301;
constexpr int kLastPreviewNotice = 1316;
constexpr int kFirstRecordingBox = 1101;
constexpr int kVisibleRecordingBoxes = 4;
constexpr int kTrackbar = 1051;
constexpr int kPanelTitleStatus = 1059;
constexpr int kPanelTitleDvr = 1060;

// Menu commands.
constexpr int ID_SERVER_PORTS = 32772;
constexpr int ID_SERVER_PASSWORD = 32773;
constexpr int ID_ENCODING_QUALITY = 32774;
constexpr int ID_ABOUT = 32775;
constexpr int ID_MOTION_DETECTION = 32786;
constexpr int ID_MAX_FRAME_RATE = 32789;

}  // namespace

void CRSServerDlg::RegisterMenuCommands() {
  ui::MessageTable& table = Messages();
  table.OnCommand(ID_SERVER_PORTS, [this] {
    EditSettings([this](ServerSettings& s, const std::function<void()>& save) {
      RunServerPortsCommand(s, save, [this] { RestartServer(); }, this);
    });
  });
  table.OnCommand(ID_SERVER_PASSWORD, [this] {
    EditSettings([this](ServerSettings& s, const std::function<void()>& save) {
      RunServerPasswordCommand(s, save, this);
    });
  });
  table.OnCommand(ID_ENCODING_QUALITY, [this] {
    EditSettings([this](ServerSettings& s, const std::function<void()>& save) {
      RunEncodingQualityCommand(s, save, this);
    });
  });
  table.OnCommand(ID_MOTION_DETECTION, [this] {
    EditSettings([this](ServerSettings& s, const std::function<void()>& save) {
      RunMotionDetectionCommand(s, *this, save, this);
    });
  });
  table.OnCommand(ID_MAX_FRAME_RATE, [this] {
    EditSettings([this](ServerSettings& s, const std::function<void()>& save) {
      RunMaxFrameRateCommand(s, save, this);
    });
  });
  table.OnCommand(ID_ABOUT, [this] { RunAboutCommand(this); });
}

void CRSServerDlg::EditSettings(
    const std::function<void(ServerSettings&, const std::function<void()>&)>& command) {
  ServerSettings edited = m_settings;
  command(edited, [this, &edited] {
    {
      std::lock_guard lock(m_settingsLock);
      m_settings = edited;
    }
    SaveSettings();
  });
}

void CRSServerDlg::RestartServer() {
  StopServer();
  StartServer();
}

void CRSServerDlg::RegisterMessages() {
  RegisterMenuCommands();
  ui::MessageTable& table = Messages();
  for (ui::UINT message : {WM_NEXT_CAMERA, WM_PREV_CAMERA, WM_FRAME_REQUEST, WM_MOTION_CHECK,
                           WM_START_RECORDING, WM_STOP_RECORDING}) {
    table.OnMessage(message, [this, message](ui::WPARAM index, ui::LPARAM link) {
      DispatchLinkRequest(message, index, link);
      return ui::LRESULT{0};
    });
  }
  table.OnControl(ui::STN_DBLCLK, kFirstPreview, kLastPreviewNotice,
                  [this](int id) { OnPreviewDoubleClick(id); });
  table.OnMessage(ui::WM_SYSCOMMAND, [this](ui::WPARAM command, ui::LPARAM lParam) {
    return OnSysCommand(command, lParam);
  });
  table.OnMessage(ui::WM_DESTROY, [this](ui::WPARAM wParam, ui::LPARAM lParam) {
    // The second run of the shutdown finds everything stopped.
    Cleanup();
    if (!HasEnded()) EndDialog(resources::IDCANCEL);
    return DefWindowProc(ui::WM_DESTROY, wParam, lParam);
  });
  table.OnMessage(WM_TERMINATE_PROGRAM, [this](ui::WPARAM, ui::LPARAM) {
    Cleanup();
    EndDialog(resources::IDCANCEL);
    return ui::LRESULT{0};
  });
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
  for (int camera = 0; camera < kVisibleRecordingBoxes; ++camera) {
    CheckDlgButton(kFirstRecordingBox + camera, m_settings.RecordingCams.test(camera) ? 1 : 0);
  }
  StartServer();
  return true;
}

std::optional<ui::ControlColours> CRSServerDlg::OnCtlColor(int id) {
  if (id == kPanelTitleStatus || id == kPanelTitleDvr) {
    return ui::ControlColours{0xFFFFFF, resources::kDarkBlue};
  }
  return ui::ControlColours{0x000000, resources::kSteelBlue};
}

void CRSServerDlg::LeaveFullScreen() {
  for (int i = 0; i < m_cameraCount; ++i) m_cameras[static_cast<std::size_t>(i)]->SetFullScreen(false);
  m_fullScreen = false;
}

void CRSServerDlg::OnPreviewDoubleClick(int id) {
  const int camera = id - kFirstPreview;
  if (camera < 0 || camera >= m_cameraCount) return;
  m_cameras[static_cast<std::size_t>(camera)]->ToggleFullScreen();
  m_fullScreen = !m_fullScreen;
}

// Enter never closes the window: it only ends a full-screen view.
void CRSServerDlg::OnOK() { LeaveFullScreen(); }

// Esc, "E&xit" and the close button: the first ends a full-screen view, otherwise the program.
void CRSServerDlg::OnCancel() {
  if (m_fullScreen) {
    LeaveFullScreen();
    return;
  }
  Cleanup();
  EndDialog(resources::IDCANCEL);
}

ui::LRESULT CRSServerDlg::OnSysCommand(ui::WPARAM command, ui::LPARAM lParam) {
  if (m_cameraCount > 0) m_cameras[0]->SetFullScreen(false);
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
  StopDevices();
  TRACE("StopDevices\n");
  m_inCleanup = false;
}

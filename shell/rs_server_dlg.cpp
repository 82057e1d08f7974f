#include "shell/rs_server_dlg.h"

#include <algorithm>

#include "shell/settings_store.h"

CRSServerDlg::CRSServerDlg() {
  m_lampColors.fill(LampColor::Grey);
  m_lampColors[0] = LampColor::Red;  // the Off lamp is red until the server starts
  m_queue.SetHandler([this](const ui::Message& message) { return WindowProc(message); });
}

CRSServerDlg::~CRSServerDlg() {
  StopServer();
  DestroyLinks();
  m_queue.Close();
}

void CRSServerDlg::LoadSettings() {
  std::lock_guard lock(m_settingsLock);
  ::LoadSettings(m_settings, m_ipCameras, {});
}

void CRSServerDlg::SaveSettings() { ::SaveSettings(m_settings, m_ipCameras); }

LinkSettings CRSServerDlg::CurrentLinkSettings() const {
  std::lock_guard lock(m_settingsLock);
  LinkSettings out;
  out.UseRouter = m_settings.UseRouter;
  out.ServerPort = m_settings.ServerPort;
  out.ServerCmdPort = m_settings.ServerCmdPort;
  out.ServerPassword = m_settings.ServerPassword;
  out.Location = m_settings.Location;
  out.RouterPrimeIP = m_settings.RouterPrimeIP;
  out.RouterSecondIP = m_settings.RouterSecondIP;
  out.PhoneIMEI = m_settings.PhoneIMEI;
  out.AccessIMEI = m_settings.AccessIMEI;
  return out;
}

void CRSServerDlg::SetLamp(int lamp, LampColor color) {
  m_queue.SendMessage(ui::STM_SETIMAGE, static_cast<ui::WPARAM>(lamp),
                      static_cast<ui::LPARAM>(color));
}

bool CRSServerDlg::WaitForWorker(platform::Thread& thread, std::uint32_t milliseconds) {
  return thread.JoinServing(milliseconds, [this] { m_queue.PumpSent(); });
}

bool CRSServerDlg::PostLinkRequest(ui::UINT message, const std::shared_ptr<PhoneLink>& link) {
  return m_queue.PostMessage(message, static_cast<ui::WPARAM>(link->index),
                             reinterpret_cast<ui::LPARAM>(link.get()), link);
}

void CRSServerDlg::StartCameraRecording(int) {
  platform::CriticalSection::Guard guard(m_recordingLock);
}

void CRSServerDlg::StopCameraRecording(int) {
  platform::CriticalSection::Guard guard(m_recordingLock);
}

// The "Connecting..." window is changed on the window's thread only: link threads send.
void CRSServerDlg::ShowConnecting(int position) {
  m_queue.SendMessage(ui::PBM_SETRANGE, 0, 100 << 16);
  m_queue.SendMessage(ui::PBM_SETPOS, static_cast<ui::WPARAM>(position), 0);
  m_queue.SendMessage(ui::WM_SHOWWINDOW, 1, 0);
}

void CRSServerDlg::SetConnectingProgress(int position) {
  m_queue.SendMessage(ui::PBM_SETPOS, static_cast<ui::WPARAM>(position), 0);
}

void CRSServerDlg::HideConnecting() { m_queue.SendMessage(ui::WM_SHOWWINDOW, 0, 0); }

ui::LRESULT CRSServerDlg::WindowProc(const ui::Message& message) {
  switch (message.message) {
    case ui::PBM_SETRANGE:
      return 0;
    case ui::PBM_SETPOS:
      m_connecting.position = static_cast<int>(message.wParam);
      return 0;
    case ui::WM_SHOWWINDOW:
      m_connecting.visible = message.wParam != 0;
      return 0;
    case ui::STM_SETIMAGE: {
      const auto it = std::find(kLamps.begin(), kLamps.end(), static_cast<int>(message.wParam));
      if (it != kLamps.end()) {
        m_lampColors[it - kLamps.begin()] = static_cast<LampColor>(message.lParam);
      }
      return 0;
    }
    default:
      return 0;
  }
}

LampColor CRSServerDlg::Lamp(int lamp) const {
  const auto it = std::find(kLamps.begin(), kLamps.end(), lamp);
  return it == kLamps.end() ? LampColor::Grey : m_lampColors[it - kLamps.begin()];
}

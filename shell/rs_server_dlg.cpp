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

std::unique_ptr<imaging::Picture> CRSServerDlg::CameraFrame(int camera, int width, int height) {
  return GetCameraFrame(camera, width, height);
}

bool CRSServerDlg::IsCameraRecording(int) { return false; }

// The recording lock lets the phones' recording requests run one after another. Until the DVR
// exists only the guards run: no camera can be recording, and none is started.
void CRSServerDlg::StartCameraRecording(int camera) {
  platform::CriticalSection::Guard guard(m_recordingLock);
  if (camera < 0 || camera >= m_cameraCount || IsCameraRecording(camera)) return;
}

void CRSServerDlg::StopCameraRecording(int camera) {
  platform::CriticalSection::Guard guard(m_recordingLock);
  if (camera < 0 || camera >= m_cameraCount || !IsCameraRecording(camera)) return;
}

PhoneLink* CRSServerDlg::CurrentLink(const ui::Message& message) const {
  auto* link = reinterpret_cast<PhoneLink*>(message.lParam);
  const auto index = static_cast<std::size_t>(message.wParam);
  if (index >= m_links.size() || static_cast<std::int32_t>(index) >= m_linkCount) return nullptr;
  return m_links[index].get() == link ? link : nullptr;
}

void CRSServerDlg::OnNextCamera(PhoneLink& link) {
  if (m_cameraCount == 0) return;
  link.selectedCamera = (link.selectedCamera + 1) % m_cameraCount;
  SaveSettings();
}

void CRSServerDlg::OnPrevCamera(PhoneLink& link) {
  if (m_cameraCount == 0) return;
  int camera = link.selectedCamera - 1;
  if (camera < 0) camera = m_cameraCount - 1;
  link.selectedCamera = camera;
  SaveSettings();
}

void CRSServerDlg::OnFrameRequest(PhoneLink& link) { link.EncodeFollowingFrames(); }

void CRSServerDlg::OnMotionCheck(PhoneLink& link) {
  constexpr int kWidth = 176;
  constexpr int kHeight = 144;
  // Every camera is asked, so each keeps its reference current; the last that saw motion wins.
  for (int i = 0; i < m_cameraCount; ++i) {
    if (m_cameras[static_cast<std::size_t>(i)]->DetectMotion(kWidth, kHeight, kWidth * kHeight * 3)) {
      link.selectedCamera = i;
      link.alert = true;
    }
  }
  link.motionChecked.Set();
}

void CRSServerDlg::OnStartRecording(PhoneLink& link) { StartCameraRecording(link.selectedCamera); }

void CRSServerDlg::OnStopRecording(PhoneLink& link) { StopCameraRecording(link.selectedCamera); }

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

void CRSServerDlg::DispatchLinkRequest(const ui::Message& message) {
  using Handler = void (CRSServerDlg::*)(PhoneLink&);
  static constexpr std::pair<ui::UINT, Handler> kHandlers[] = {
      {WM_NEXT_CAMERA, &CRSServerDlg::OnNextCamera},
      {WM_PREV_CAMERA, &CRSServerDlg::OnPrevCamera},
      {WM_FRAME_REQUEST, &CRSServerDlg::OnFrameRequest},
      {WM_MOTION_CHECK, &CRSServerDlg::OnMotionCheck},
      {WM_START_RECORDING, &CRSServerDlg::OnStartRecording},
      {WM_STOP_RECORDING, &CRSServerDlg::OnStopRecording},
  };
  PhoneLink* link = CurrentLink(message);
  if (link == nullptr) {
    // The thread of a replaced link may still wait for its answer: release it, do nothing else.
    auto* stale = reinterpret_cast<PhoneLink*>(message.lParam);
    if (message.message == WM_FRAME_REQUEST) stale->frameReady.Set();
    if (message.message == WM_MOTION_CHECK) stale->motionChecked.Set();
    return;
  }
  for (const auto& [id, handler] : kHandlers) {
    if (id == message.message) (this->*handler)(*link);
  }
}

ui::LRESULT CRSServerDlg::WindowProc(const ui::Message& message) {
  switch (message.message) {
    case WM_NEXT_CAMERA:
    case WM_PREV_CAMERA:
    case WM_FRAME_REQUEST:
    case WM_MOTION_CHECK:
    case WM_START_RECORDING:
    case WM_STOP_RECORDING:
      DispatchLinkRequest(message);
      return 0;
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

#include "shell/rs_server_dlg.h"

#include <utility>

#include "resources/bitmap.h"
#include "resources/resource_ids.h"
#include "shell/dialogs/settings_commands.h"
#include "shell/settings_store.h"

namespace {

constexpr LampColor kLampColors[] = {LampColor::Green, LampColor::Grey, LampColor::Red};

}  // namespace

CRSServerDlg::CRSServerDlg() : ui::Dialog(resources::IDD_MAIN_WINDOW) {
  RegisterMessages();
  // Kept hidden for the whole run; shown while a link tries to reach the relay.
  m_infoDlg.Create();
}

CRSServerDlg::~CRSServerDlg() {
  StopServer();
  DestroyLinks();
  m_infoDlg.DestroyWindow();
}

void CRSServerDlg::LoadSettings() {
  // Nothing serves phones yet while the settings load, so the set-up's dialogs may hold the lock.
  std::lock_guard lock(m_settingsLock);
  ::LoadSettings(m_settings, m_ipCameras, [this](ServerSettings& settings) { FirstRunSetup(settings); });
}

void CRSServerDlg::FirstRunSetup(ServerSettings& settings) {
  RunServerPasswordCommand(settings, [this, &settings] { ::SaveSettings(settings, m_ipCameras); }, this);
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
  out.EncodingQuality = m_settings.EncodingQuality;
  out.MaxFrameRate = m_settings.MaxFrameRate;
  out.PhoneIMEI = m_settings.PhoneIMEI;
  out.AccessIMEI = m_settings.AccessIMEI;
  return out;
}

std::int32_t CRSServerDlg::MinimumFrameInterval() const {
  std::lock_guard lock(m_settingsLock);
  return m_settings.MaxFrameRate;
}

void CRSServerDlg::SetLamp(int lamp, LampColor color) {
  SetDlgItemBitmap(lamp, resources::LoadBitmap(static_cast<int>(color)));
}

LampColor CRSServerDlg::Lamp(int lamp) const {
  const auto shown = Item(lamp).GetPicture().image;
  for (LampColor color : kLampColors) {
    if (shown == resources::LoadBitmap(static_cast<int>(color))) return color;
  }
  return LampColor::Grey;
}

bool CRSServerDlg::WaitForWorker(platform::Thread& thread, std::uint32_t milliseconds) {
  // A worker that is ending may be sending to this window or to the "Connecting..." window.
  return thread.JoinServing(milliseconds, [this] {
    Queue().PumpSent();
    m_infoDlg.Queue().PumpSent();
  });
}

bool CRSServerDlg::PostLinkRequest(ui::UINT message, const std::shared_ptr<PhoneLink>& link) {
  return Queue().PostMessage(message, static_cast<ui::WPARAM>(link->index),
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

void CRSServerDlg::ShowConnecting(int position) {
  m_infoDlg.SendDlgItemMessage(CInfoDlg::kProgress, ui::PBM_SETRANGE, 0, ui::MAKELPARAM(0, 100));
  m_infoDlg.SendDlgItemMessage(CInfoDlg::kProgress, ui::PBM_SETPOS, static_cast<ui::WPARAM>(position), 0);
  m_infoDlg.ShowWindow(true);
}

void CRSServerDlg::SetConnectingProgress(int position) {
  m_infoDlg.SendDlgItemMessage(CInfoDlg::kProgress, ui::PBM_SETPOS, static_cast<ui::WPARAM>(position), 0);
}

void CRSServerDlg::HideConnecting() { m_infoDlg.ShowWindow(false); }

PhoneLink* CRSServerDlg::CurrentLink(ui::WPARAM index, ui::LPARAM lParam) const {
  auto* link = reinterpret_cast<PhoneLink*>(lParam);
  if (index >= m_links.size() || static_cast<std::int32_t>(index) >= m_linkCount) return nullptr;
  return m_links[index].get() == link ? link : nullptr;
}

void CRSServerDlg::DispatchLinkRequest(ui::UINT message, ui::WPARAM index, ui::LPARAM lParam) {
  using Handler = void (CRSServerDlg::*)(PhoneLink&);
  static constexpr std::pair<ui::UINT, Handler> kHandlers[] = {
      {WM_NEXT_CAMERA, &CRSServerDlg::OnNextCamera},
      {WM_PREV_CAMERA, &CRSServerDlg::OnPrevCamera},
      {WM_FRAME_REQUEST, &CRSServerDlg::OnFrameRequest},
      {WM_MOTION_CHECK, &CRSServerDlg::OnMotionCheck},
      {WM_START_RECORDING, &CRSServerDlg::OnStartRecording},
      {WM_STOP_RECORDING, &CRSServerDlg::OnStopRecording},
  };
  PhoneLink* link = CurrentLink(index, lParam);
  if (link == nullptr) {
    // The thread of a replaced link may still wait for its answer: release it, do nothing else.
    // The message keeps the link alive until it is handled.
    reinterpret_cast<PhoneLink*>(lParam)->DropRequest(message);
    return;
  }
  for (const auto& [id, handler] : kHandlers) {
    if (id == message) (this->*handler)(*link);
  }
}

void CRSServerDlg::OnNextCamera(PhoneLink& link) {
  if (m_cameraCount == 0) return;
  link.stream.SelectCamera((link.stream.selectedCamera + 1) % m_cameraCount);
  SaveSettings();
}

void CRSServerDlg::OnPrevCamera(PhoneLink& link) {
  if (m_cameraCount == 0) return;
  int camera = link.stream.selectedCamera - 1;
  if (camera < 0) camera = m_cameraCount - 1;
  link.stream.SelectCamera(camera);
  SaveSettings();
}

void CRSServerDlg::OnFrameRequest(PhoneLink& link) { link.EncodeFollowingFrames(); }

void CRSServerDlg::OnMotionCheck(PhoneLink& link) {
  constexpr int kWidth = 176;
  constexpr int kHeight = 144;
  // Every camera is asked, so each keeps its reference current; the last that saw motion wins.
  for (int i = 0; i < m_cameraCount; ++i) {
    const bool motion =
        m_cameras[static_cast<std::size_t>(i)]->DetectMotion(kWidth, kHeight, kWidth * kHeight * 3);
    if (motion) link.ReportMotion(i);
  }
  link.standby.MotionCheckDone();
}

void CRSServerDlg::OnStartRecording(PhoneLink& link) { StartCameraRecording(link.stream.selectedCamera); }

void CRSServerDlg::OnStopRecording(PhoneLink& link) { StopCameraRecording(link.stream.selectedCamera); }

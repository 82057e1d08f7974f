#include "shell/phone_requests.h"

#include <utility>

#include "resources/bitmap.h"
#include "shell/rs_server_dlg.h"

CPhoneRequests::CPhoneRequests(CRSServerDlg& dlg) : m_dlg(dlg) {}

void CPhoneRequests::Register(ui::MessageTable& table) {
  for (ui::UINT message : {WM_NEXT_CAMERA, WM_PREV_CAMERA, WM_MOTION_CHECK, WM_START_RECORDING,
                           WM_STOP_RECORDING}) {
    table.OnMessage(message, [this, message](ui::WPARAM index, ui::LPARAM link) {
      DispatchLinkRequest(message, index, link);
      return ui::LRESULT{0};
    });
  }
}

LinkSettings CPhoneRequests::CurrentLinkSettings() const {
  std::lock_guard lock(m_dlg.m_settingsLock);
  const ServerSettings& s = m_dlg.m_settings;
  LinkSettings out;
  out.UseRouter = s.UseRouter;
  out.ServerPort = s.ServerPort;
  out.ServerCmdPort = s.ServerCmdPort;
  out.ServerPassword = s.ServerPassword;
  out.ServerPasswordUnreadable = s.ServerPasswordUnreadable;
  out.Location = s.Location;
  out.RouterPrimeIP = s.RouterPrimeIP;
  out.RouterSecondIP = s.RouterSecondIP;
  out.EncodingQuality = s.EncodingQuality;
  out.MaxFrameRate = s.MaxFrameRate;
  out.PhoneIMEI = s.PhoneIMEI;
  out.AccessIMEI = s.AccessIMEI;
  return out;
}

std::int32_t CPhoneRequests::MinimumFrameInterval() const {
  std::lock_guard lock(m_dlg.m_settingsLock);
  return m_dlg.m_settings.MaxFrameRate;
}

void CPhoneRequests::SetLamp(int lamp, LampColor color) {
  m_dlg.SetDlgItemBitmap(lamp, resources::LoadBitmap(static_cast<int>(color)));
}

bool CPhoneRequests::WaitForWorker(platform::Thread& thread, std::uint32_t milliseconds) {
  // A worker that is ending may be sending to this window or to the "Connecting..." window.
  return thread.JoinServing(milliseconds, [this] {
    m_dlg.Queue().PumpSent();
    m_dlg.InfoWindow().Queue().PumpSent();
  });
}

bool CPhoneRequests::PostLinkRequest(ui::UINT message, const std::shared_ptr<PhoneLink>& link) {
  return m_dlg.Queue().PostMessage(message, static_cast<ui::WPARAM>(link->index),
                                   reinterpret_cast<ui::LPARAM>(link.get()), link);
}

std::shared_ptr<FrameStore> CPhoneRequests::CameraStore(int camera) {
  return m_dlg.m_cameraTable.StoreOf(camera);
}

int CPhoneRequests::CameraCount() const { return m_dlg.m_cameraTable.CameraCount(); }

bool CPhoneRequests::IsCameraRecording(int camera) {
  return m_dlg.m_dvr.Controls().IsCameraRecording(camera);
}

// From a command thread or the window's thread; carried out on the window's thread, one
// request at a time under the recording lock.
void CPhoneRequests::StartCameraRecording(int camera) {
  m_dlg.m_dvr.Controls().StartCameraRecording(camera);
}

void CPhoneRequests::StopCameraRecording(int camera) {
  m_dlg.m_dvr.Controls().StopCameraRecording(camera);
}

void CPhoneRequests::ShowConnecting(int position) {
  CInfoDlg& info = m_dlg.InfoWindow();
  info.SendDlgItemMessage(CInfoDlg::kProgress, ui::PBM_SETRANGE, 0, ui::MAKELPARAM(0, 100));
  info.SendDlgItemMessage(CInfoDlg::kProgress, ui::PBM_SETPOS, static_cast<ui::WPARAM>(position), 0);
  info.ShowWindow(true);
}

void CPhoneRequests::SetConnectingProgress(int position) {
  m_dlg.InfoWindow().SendDlgItemMessage(CInfoDlg::kProgress, ui::PBM_SETPOS,
                                        static_cast<ui::WPARAM>(position), 0);
}

void CPhoneRequests::HideConnecting() { m_dlg.InfoWindow().ShowWindow(false); }

PhoneLink* CPhoneRequests::CurrentLink(ui::WPARAM index, ui::LPARAM lParam) const {
  auto* link = reinterpret_cast<PhoneLink*>(lParam);
  const PhoneServer& server = m_dlg.m_phoneServer;
  if (index >= server.m_links.size() || static_cast<std::int32_t>(index) >= server.m_linkCount) {
    return nullptr;
  }
  return server.m_links[index].get() == link ? link : nullptr;
}

void CPhoneRequests::DispatchLinkRequest(ui::UINT message, ui::WPARAM index, ui::LPARAM lParam) {
  using Handler = void (CPhoneRequests::*)(PhoneLink&);
  static constexpr std::pair<ui::UINT, Handler> kHandlers[] = {
      {WM_NEXT_CAMERA, &CPhoneRequests::OnNextCamera},
      {WM_PREV_CAMERA, &CPhoneRequests::OnPrevCamera},
      {WM_MOTION_CHECK, &CPhoneRequests::OnMotionCheck},
      {WM_START_RECORDING, &CPhoneRequests::OnStartRecording},
      {WM_STOP_RECORDING, &CPhoneRequests::OnStopRecording},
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

void CPhoneRequests::OnNextCamera(PhoneLink& link) {
  const int count = m_dlg.m_cameraTable.m_cameraCount;
  if (count == 0) return;
  link.stream.SelectCamera((link.stream.selectedCamera + 1) % count);
  m_dlg.SaveSettings();
}

void CPhoneRequests::OnPrevCamera(PhoneLink& link) {
  const int count = m_dlg.m_cameraTable.m_cameraCount;
  if (count == 0) return;
  int camera = link.stream.selectedCamera - 1;
  if (camera < 0) camera = count - 1;
  link.stream.SelectCamera(camera);
  m_dlg.SaveSettings();
}

void CPhoneRequests::OnMotionCheck(PhoneLink& link) {
  constexpr int kWidth = 176;
  constexpr int kHeight = 144;
  const CameraTable& cameras = m_dlg.m_cameraTable;
  // Every camera is asked, so each keeps its reference current; the last that saw motion wins.
  for (int i = 0; i < cameras.m_cameraCount; ++i) {
    const bool motion =
        cameras.m_cameras[static_cast<std::size_t>(i)]->DetectMotion(kWidth, kHeight, kWidth * kHeight * 3);
    if (motion) link.ReportMotion(i);
  }
  link.standby.MotionCheckDone();
}

void CPhoneRequests::OnStartRecording(PhoneLink& link) { StartCameraRecording(link.stream.selectedCamera); }

void CPhoneRequests::OnStopRecording(PhoneLink& link) { StopCameraRecording(link.stream.selectedCamera); }

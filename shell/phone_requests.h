// The main controller's side of the phone server: what the server and its links ask of their
// owner (settings, lamps, cameras, the "Connecting..." window, the recording of a camera), and
// the handlers of the requests link threads post to the main window: camera switches, motion
// checks and recording requests.
#pragma once

#include <cstdint>
#include <memory>

#include "link/phone_link.h"
#include "link/phone_server_owner.h"
#include "ui/message_table.h"

class CRSServerDlg;

class CPhoneRequests : public PhoneServerOwner {
 public:
  explicit CPhoneRequests(CRSServerDlg& dlg);

  // Routes the link threads' requests to the handlers below.
  void Register(ui::MessageTable& table);

  LinkSettings CurrentLinkSettings() const override;
  std::int32_t MinimumFrameInterval() const override;
  void SetLamp(int lamp, LampColor color) override;
  bool WaitForWorker(platform::Thread& thread, std::uint32_t milliseconds) override;
  bool PostLinkRequest(ui::UINT message, const std::shared_ptr<PhoneLink>& link) override;
  std::shared_ptr<FrameStore> CameraStore(int camera) override;
  int CameraCount() const override;
  // True when the DVR records camera `camera`.
  bool IsCameraRecording(int camera) override;
  void StartCameraRecording(int camera) override;
  void StopCameraRecording(int camera) override;
  void ShowConnecting(int position) override;
  void SetConnectingProgress(int position) override;
  void HideConnecting() override;

  // The handlers of the link threads' requests, on the window's thread.
  void OnNextCamera(PhoneLink& link);
  void OnPrevCamera(PhoneLink& link);
  void OnMotionCheck(PhoneLink& link);
  void OnStartRecording(PhoneLink& link);
  void OnStopRecording(PhoneLink& link);

 private:
  // The link a request names, when it is still in the table; requests for links a restart
  // replaced are not carried out.
  PhoneLink* CurrentLink(ui::WPARAM index, ui::LPARAM link) const;
  void DispatchLinkRequest(ui::UINT message, ui::WPARAM index, ui::LPARAM link);

  CRSServerDlg& m_dlg;
};

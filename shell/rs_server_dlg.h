// The main window and main controller: owns the settings, the camera table, the phone server
// with its link table and listeners, and the status lamps. Worker threads reach it through its
// message queue.
#pragma once

#include <memory>
#include <mutex>
#include <functional>
#include <optional>

#include "capture/camera_table.h"
#include "capture/ip_camera_list.h"
#include "link/phone_server.h"
#include "platform/threading.h"
#include "shell/info_dlg.h"
#include "shell/server_settings.h"
#include "ui/dialog.h"

// Ends the program the way the Cancel command does, whatever the full-screen state; posted when
// the process is asked to terminate.
constexpr ui::UINT WM_TERMINATE_PROGRAM = ui::WM_APP + 64;

class CRSServerDlg : public ui::Dialog, public PhoneServer, public CameraTable {
 public:
  CRSServerDlg();
  ~CRSServerDlg() override;

  // PhoneServer's owner interface.
  LinkSettings CurrentLinkSettings() const override;
  std::int32_t MinimumFrameInterval() const override;
  void SetLamp(int lamp, LampColor color) override;
  bool WaitForWorker(platform::Thread& thread, std::uint32_t milliseconds) override;
  bool PostLinkRequest(ui::UINT message, const std::shared_ptr<PhoneLink>& link) override;
  std::unique_ptr<imaging::Picture> CameraFrame(int camera, int width, int height) override;
  int CameraCount() const override { return CameraTable::CameraCount(); }
  // True when the DVR records camera `camera`; there is no recorder yet, so none is recorded.
  bool IsCameraRecording(int camera) override;
  void StartCameraRecording(int camera) override;
  void StopCameraRecording(int camera) override;
  void ShowConnecting(int position) override;
  void SetConnectingProgress(int position) override;
  void HideConnecting() override;

  // The settings record and the IP camera list from the settings store, and back, whole.
  void LoadSettings();
  void SaveSettings();

  // The ordered shutdown: the server, the "Connecting..." window, the cameras. Safe to repeat.
  void Cleanup();

  // The picture a status lamp shows now.
  LampColor Lamp(int lamp) const;
  bool FullScreen() const { return m_fullScreen; }
  CInfoDlg& InfoWindow() { return m_infoDlg; }

  // The handlers of the link threads' requests, on the window's thread.
  void OnNextCamera(PhoneLink& link);
  void OnPrevCamera(PhoneLink& link);
  void OnFrameRequest(PhoneLink& link);
  void OnMotionCheck(PhoneLink& link);
  void OnStartRecording(PhoneLink& link);
  void OnStopRecording(PhoneLink& link);

  std::optional<ui::ControlColours> OnCtlColor(int id) override;

  ServerSettings m_settings;
  IPCameraList m_ipCameras;
  // Held by the window's thread while it changes settings that worker threads read. Recursive,
  // because the first-run set-up runs inside the load and may start the server.
  mutable std::recursive_mutex m_settingsLock;
  // Lets one recording request of the phones run at a time.
  platform::CriticalSection m_recordingLock;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void RegisterMessages();
  void RegisterMenuCommands();
  // Runs a settings command on a copy of the record; its save callback puts the copy in place
  // (under the settings lock, as link threads read the record) and saves it.
  void EditSettings(const std::function<void(ServerSettings&, const std::function<void()>&)>& command);
  void RestartServer();
  // The first start's set-up, run by LoadSettings on the record it is filling.
  void FirstRunSetup(ServerSettings& settings);
  // The link a request names, when it is still in the table; requests for links a restart
  // replaced are not carried out.
  PhoneLink* CurrentLink(ui::WPARAM index, ui::LPARAM link) const;
  void DispatchLinkRequest(ui::UINT message, ui::WPARAM index, ui::LPARAM link);
  void OnPreviewDoubleClick(int id);
  ui::LRESULT OnSysCommand(ui::WPARAM command, ui::LPARAM lParam);
  void LeaveFullScreen();

  CInfoDlg m_infoDlg;
  bool m_fullScreen = false;
  bool m_inCleanup = false;
};

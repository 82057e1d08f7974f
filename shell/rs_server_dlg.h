// The main window and main controller. It holds the settings, the camera table, the phone server
// with its link table and listeners, and the "Connecting..." window, and gives each topic of its
// work a part of its own: what the phone server asks of it, the camera commands and the settings
// menu. This file pair is the window itself: its construction, start-up and shut-down.
#pragma once

#include <mutex>
#include <string>

#include "capture/camera_table.h"
#include "capture/ip_camera_list.h"
#include "link/phone_server.h"
#include "platform/clock.h"
#include "platform/threading.h"
#include "shell/camera_commands.h"
#include "shell/dvr_controls.h"
#include "shell/info_dlg.h"
#include "shell/phone_requests.h"
#include "shell/relay_configuration_update.h"
#include "shell/server_settings.h"
#include "shell/settings_menu.h"
#include "ui/dialog.h"

// Ends the program the way the Cancel command does, whatever the full-screen state; posted when
// the process is asked to terminate.
constexpr ui::UINT WM_TERMINATE_PROGRAM = ui::WM_APP + 64;

class CRSServerDlg : public ui::Dialog {
 public:
  CRSServerDlg();
  ~CRSServerDlg() override;

  // The settings record and the IP camera list from the settings store, and back, whole.
  void LoadSettings();
  void SaveSettings();
  // Writes `change` into the record under the settings lock, then saves the whole record.
  void ChangeSettings(const SettingsChange& change);

  void StartServer();
  void StopServer();
  void RestartServer();

  // The ordered shutdown: the server, the "Connecting..." window, the DVR, the cameras. Safe to
  // repeat.
  void Cleanup();

  // The picture a status lamp shows now.
  LampColor Lamp(int lamp) const;
  CInfoDlg& InfoWindow() { return m_infoDlg; }

  std::optional<ui::ControlColours> OnCtlColor(int id) override;

  ServerSettings m_settings;
  IPCameraList m_ipCameras;
  // Held by the window's thread while it changes settings that worker threads read. Recursive,
  // because the first-run set-up runs inside the load and may start the server.
  mutable std::recursive_mutex m_settingsLock;

  // The open cameras (m_cameraTable.m_cameras, m_cameraCount).
  CameraTable m_cameraTable;
  // The phone server's owner: settings, lamps, cameras and the requests of the link threads.
  CPhoneRequests m_phoneRequests;
  // The link table (m_phoneServer.m_links, m_linkCount, m_serverStopped) and the listeners.
  PhoneServer m_phoneServer;
  CCameraCommands m_cameraCommands;
  CSettingsMenu m_settingsMenu;
  // The recorder, the player and their controls (the recording lock is theirs).
  CMainWindowDVR m_dvr;

  // Where the relay configuration update reads its page, and the clock it counts days by.
  std::string m_relayConfigurationUrl = RelayConfigurationUrl();
  platform::Clock* m_clock = &platform::SystemClock::Instance();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void RegisterMessages();
  // The first start's set-up, run by LoadSettings on the record it is filling: the server
  // password, the relay information and Access Settings; a cancel skips only its own step.
  // False when one of its saves failed.
  bool FirstRunSetup(ServerSettings& settings);
  // A stored password that did not open: for the server's, a box and the password dialog; for
  // IP cameras', one box naming them.
  void ReportUnreadablePasswords();
  // The caption, with "— no phone has access" after it while no phone may reach the server.
  void ShowAccessInTitle();
  // The first step of every server start: the relay configuration, when an update is due.
  void UpdateRelayConfiguration();
  ui::LRESULT OnSysCommand(ui::WPARAM command, ui::LPARAM lParam);

  CInfoDlg m_infoDlg;
  bool m_inCleanup = false;
};

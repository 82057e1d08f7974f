// The main window. It holds the server core and observes it: what the core reports (lamps, the
// "Connecting..." window, the recording state, the settings, the cameras, messages) is shown
// here, and what the user does here is given to the core as commands. Each topic of its work is
// a part of its own: the camera commands, the DVR controls, the settings menu. This file pair is
// the window itself: its construction, start-up and shut-down.
#pragma once

#include <string>

#include "core/server_core.h"
#include "shell/camera_commands.h"
#include "shell/dvr_controls.h"
#include "shell/info_dlg.h"
#include "shell/settings_menu.h"
#include "shell/window_events.h"
#include "ui/dialog.h"

// Ends the program the way the Cancel command does, whatever the full-screen state; posted when
// the process is asked to terminate.
constexpr ui::UINT WM_TERMINATE_PROGRAM = ui::WM_APP + 64;

class CRSServerDlg : public ui::Dialog {
 public:
  CRSServerDlg();
  ~CRSServerDlg() override;

  CServerCore& Core() { return m_core; }
  CCameraCommands& CameraCommands() { return m_cameraCommands; }
  CDVRControls& Dvr() { return m_dvr; }
  CInfoDlg& InfoWindow() { return m_infoDlg; }

  // Commands the window gives the core; what the core reported meanwhile is shown when each
  // returns.
  void StartServer();
  void StopServer();
  void RestartServer();
  // Applies `change` to the settings and saves them all.
  void ChangeSettings(const SettingsChange& change);
  // Shows what the core reported so far.
  void ShowEvents() { m_events.Show(); }

  // The ordered shutdown: the server, the "Connecting..." window, the DVR, the cameras. Safe to
  // repeat.
  void Cleanup();

  // The picture a status lamp shows now.
  LampColor Lamp(int lamp) const;
  // What the core reports, shown (window's thread).
  void ShowSettings(const ServerSettings& settings);
  void ShowLamp(int lamp, LampColor color);
  void ShowConnecting(int position);
  void MoveConnecting(int position);
  void HideConnecting();

  std::optional<ui::ControlColours> OnCtlColor(int id) override;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void RegisterMessages();
  // The first start's set-up, run while the settings load, on the record being filled: the
  // server password, the relay information and Access Settings; a cancel skips only its own
  // step. False when one of its saves failed.
  bool FirstRunSetup(ServerSettings& settings);
  // A stored server password that did not open: a box says so, then the password dialog asks
  // for a new one.
  void AskForUnreadablePassword();
  ui::LRESULT OnSysCommand(ui::WPARAM command, ui::LPARAM lParam);

  // First, so it outlives the core it observes.
  CWindowEvents m_events;
  CServerCore m_core;
  CInfoDlg m_infoDlg;
  CCameraCommands m_cameraCommands;
  CSettingsMenu m_settingsMenu;
  CDVRControls m_dvr;
  bool m_inCleanup = false;
};

// The main window's camera commands: the camera table as the window shows it (the "DS
// &Devices" menu, the "Enable Recording" boxes of the cameras that exist); the full-screen view
// of a camera, switched by a double click on its preview window and left by Enter, Esc or a
// system command; the "IP Cameras" menu, whose changes to the IP camera list are followed by a
// rebuild of the camera table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/message_table.h"

class CRSServerDlg;

class CCameraCommands {
 public:
  explicit CCameraCommands(CRSServerDlg& dlg);

  // Routes the preview windows' double clicks and the "IP Cameras" menu here.
  void Register(ui::MessageTable& table);

  // The core filled its camera table: the boxes of the `count` cameras are enabled, the others
  // disabled, and the menu lists the local devices (left as it is without any).
  void ShowCameras(int count, const std::optional<std::vector<std::string>>& localDevices);

  // True while a camera's full-screen view was switched on from this window.
  bool FullScreen() const { return m_fullScreen; }
  // Every camera leaves its full-screen view.
  void LeaveFullScreen();
  // Camera 0 leaves its full-screen view, the flag unchanged (before any system command).
  void LeaveFirstCameraFullScreen();

 private:
  void OnPreviewDoubleClick(int id);
  // "Add &IP Camera": the settings dialog; on OK the camera joins the list, the settings are
  // saved and the cameras rebuilt.
  void OnAddIPCamera();
  // "&List": the list dialog, then the cameras rebuilt, whichever way it closed.
  void OnIPCamerasList();
  void RebuildCameras();

  CRSServerDlg& m_dlg;
  bool m_fullScreen = false;
};

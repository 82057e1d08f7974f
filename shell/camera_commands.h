// The main window's camera commands: the full-screen view of a camera, switched by a double
// click on its preview window and left by Enter, Esc or a system command; the "IP Cameras"
// menu, whose changes to the IP camera list are followed by RebuildCameras.
#pragma once

#include "ui/message_table.h"

class CRSServerDlg;

class CCameraCommands {
 public:
  explicit CCameraCommands(CRSServerDlg& dlg);

  // Routes the preview windows' double clicks and the "IP Cameras" menu here.
  void Register(ui::MessageTable& table);

  // After the IP camera list changed: closes and empties the camera table, so no camera of the
  // old list stays open.
  void RebuildCameras();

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

  CRSServerDlg& m_dlg;
  bool m_fullScreen = false;
};

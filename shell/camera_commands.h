// The main window's camera commands: the full-screen view of a camera, switched by a double
// click on its preview window and left by Enter, Esc or a system command.
#pragma once

#include "ui/message_table.h"

class CRSServerDlg;

class CCameraCommands {
 public:
  explicit CCameraCommands(CRSServerDlg& dlg);

  // Routes the preview windows' double clicks here.
  void Register(ui::MessageTable& table);

  // True while a camera's full-screen view was switched on from this window.
  bool FullScreen() const { return m_fullScreen; }
  // Every camera leaves its full-screen view.
  void LeaveFullScreen();
  // Camera 0 leaves its full-screen view, the flag unchanged (before any system command).
  void LeaveFirstCameraFullScreen();

 private:
  void OnPreviewDoubleClick(int id);

  CRSServerDlg& m_dlg;
  bool m_fullScreen = false;
};

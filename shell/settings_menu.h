// The main window's Settings menu and its About item: each command runs its dialog on the
// current settings and applies only what the dialog edits.
#pragma once

#include "ui/message_table.h"

class CRSServerDlg;

class CSettingsMenu {
 public:
  explicit CSettingsMenu(CRSServerDlg& dlg);

  // Routes the menu commands here.
  void Register(ui::MessageTable& table);

 private:
  CRSServerDlg& m_dlg;
};

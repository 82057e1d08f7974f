// The server ports dialog: the streaming and command ports, each an integer from 1 to 65535.
// The two ports are not compared with each other.
#pragma once

#include "ui/dialog.h"

class CServerPortDlg : public ui::Dialog {
 public:
  explicit CServerPortDlg(ui::Dialog* owner = nullptr);

  int m_serverPort = 0;
  int m_serverCmdPort = 0;

 protected:
  void DoDataExchange(ui::DataExchange& dx) override;
};

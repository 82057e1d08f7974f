#include "shell/dialogs/server_port_dlg.h"

#include "resources/resource_ids.h"
#include "shell/dialogs/port_range.h"
#include "ui/data_exchange.h"

CServerPortDlg::CServerPortDlg(ui::Dialog* owner) : Dialog(resources::IDD_SERVER_PORTS, owner) {}

void CServerPortDlg::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Text(dx, resources::IDC_SERVER_PORT, m_serverPort);
  ui::DDV_MinMaxInt(dx, m_serverPort, kLowestPort, kHighestPort);
  ui::DDX_Text(dx, resources::IDC_SERVER_CMD_PORT, m_serverCmdPort);
  ui::DDV_MinMaxInt(dx, m_serverCmdPort, kLowestPort, kHighestPort);
}

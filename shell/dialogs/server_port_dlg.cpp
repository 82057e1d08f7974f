#include "shell/dialogs/server_port_dlg.h"

#include "resources/resource_ids.h"
#include "ui/data_exchange.h"

namespace {
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;
}  // namespace

CServerPortDlg::CServerPortDlg(ui::Dialog* owner) : Dialog(resources::IDD_SERVER_PORTS, owner) {}

void CServerPortDlg::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Text(dx, resources::IDC_SERVER_PORT, m_serverPort);
  ui::DDV_MinMaxInt(dx, m_serverPort, kLowestPort, kHighestPort);
  ui::DDX_Text(dx, resources::IDC_SERVER_CMD_PORT, m_serverCmdPort);
  ui::DDV_MinMaxInt(dx, m_serverCmdPort, kLowestPort, kHighestPort);
}

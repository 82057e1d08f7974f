#include "shell/dialogs/router_ip_dlg.h"

#include "resources/resource_ids.h"
#include "ui/data_exchange.h"

CRouterIPDlg::CRouterIPDlg(std::uint32_t primary, std::uint32_t secondary, ui::Dialog* owner)
    : Dialog(resources::IDD_ROUTER_ADDRESSES, owner), m_primaryIP(primary), m_secondaryIP(secondary) {}

void CRouterIPDlg::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_IPAddress(dx, resources::IDC_PRIMARY_IP, m_primaryIP);
  ui::DDX_IPAddress(dx, resources::IDC_SECONDARY_IP, m_secondaryIP);
}

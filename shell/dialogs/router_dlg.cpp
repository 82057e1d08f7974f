#include "shell/dialogs/router_dlg.h"

#include "resources/resource_ids.h"
#include "shell/dialogs/router_ip_dlg.h"
#include "ui/data_exchange.h"

const char* const CRouterDlg::kNoAccessWarning =
    "WARNING!\n\nNo user has access rights. Check \"Yes/No\" box corresponding to user IMEI number "
    "in order to allow him(her) to connect to this server.\n\nIgnore this warning and continue? "
    "(click YES to ignore)";
const char* const CRouterDlg::kWrongIdFormat =
    "Wrong format for IMEI number!\nPlease open the phone application and go to \"About product\" "
    "menu \nin order to find your correct IMEI.";

bool IsPhoneIdLength(const std::string& phoneId) {
  const int length = ui::CharacterCount(phoneId);
  return length == 7 || (length >= 15 && length <= 18);
}

CRouterDlg::CRouterDlg(ui::Dialog* owner) : Dialog(resources::IDD_ACCESS_SETTINGS, owner) {
  ui::MessageTable& table = Messages();
  table.OnCommand(resources::IDC_ROUTER_NO, [this] { EnableRelayControls(false); });
  table.OnCommand(resources::IDC_ROUTER_YES, [this] { EnableRelayControls(true); });
  table.OnCommand(resources::IDC_ADVANCED, [this] { OnAdvanced(); });
}

CRouterDlg::~CRouterDlg() = default;

bool CRouterDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  EnableRelayControls(m_useRouter == 1);
  return true;
}

void CRouterDlg::EnableRelayControls(bool enabled) {
  EnableItem(resources::IDC_ADVANCED, enabled);
  EnableItem(resources::IDC_LOCATION, enabled);
}

void CRouterDlg::OnAdvanced() {
  CRouterIPDlg dlg(m_routerPrimeIP, m_routerSecondIP, this);
  if (dlg.DoModal() != resources::IDOK) return;
  m_routerPrimeIP = dlg.m_primaryIP;
  m_routerSecondIP = dlg.m_secondaryIP;
}

// The site name comes last, so its length is checked after the access list, and it takes part
// even while its box is disabled.
void CRouterDlg::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Radio(dx, resources::IDC_ROUTER_NO, m_useRouter);
  for (int row = 0; row < resources::kAccessRows; ++row) {
    ui::DDX_Text(dx, resources::IDC_PHONE_ID[row], m_phoneIMEI[row]);
    ui::DDX_Text(dx, resources::IDC_USER_NAME[row], m_userName[row]);
    ui::DDX_Check(dx, resources::IDC_PHONE_ACCESS[row], m_phoneAccess[row]);
    ui::DDX_Check(dx, resources::IDC_PC_ACCESS[row], m_pcAccess[row]);
  }
  if (dx.SaveAndValidate()) ValidateAccessList(dx);
  ui::DDX_Text(dx, resources::IDC_LOCATION, m_location);
  ui::DDV_MaxChars(dx, m_location, kMaxLocationLength);
}

void CRouterDlg::ValidateAccessList(ui::DataExchange& dx) {
  bool anyAccess = false;
  for (int row = 0; row < resources::kAccessRows; ++row) anyAccess = anyAccess || m_phoneAccess[row] || m_pcAccess[row];
  if (!anyAccess) {
    dx.PrepareControl(resources::IDC_PHONE_ACCESS[0]);
    if (MessageBox(kNoAccessWarning, {}, platform::MessageIcon::Warning,
                   platform::MessageButtons::YesNo) != platform::IDYES) {
      dx.Fail();
    }
  }
  for (const auto* permitted : {&m_phoneAccess, &m_pcAccess}) {
    for (int row = 0; row < resources::kAccessRows; ++row) {
      if (!(*permitted)[row] || IsPhoneIdLength(m_phoneIMEI[row])) continue;
      dx.PrepareControl(resources::IDC_PHONE_ID[row]);
      MessageBox(kWrongIdFormat, {}, platform::MessageIcon::Warning);
      dx.Fail();
    }
  }
}

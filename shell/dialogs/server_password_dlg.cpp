#include "shell/dialogs/server_password_dlg.h"

#include "resources/resource_ids.h"
#include "ui/data_exchange.h"

CServerPasswordDlg::CServerPasswordDlg(ui::Dialog* owner)
    : Dialog(resources::IDD_SERVER_PASSWORD, owner) {}

void CServerPasswordDlg::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Text(dx, resources::IDC_SERVER_PASSWORD, m_password);
  ui::DDV_MaxChars(dx, m_password, kMaxPasswordLength);
  ui::DDX_Text(dx, resources::IDC_VERIFY_PASSWORD, m_verifyPassword);
  ui::DDV_MaxChars(dx, m_verifyPassword, kMaxPasswordLength);
}

void CServerPasswordDlg::OnOK() {
  if (!UpdateData(true)) return;
  if (m_password != m_verifyPassword) {
    MessageBox("Password do not verify.", {}, platform::MessageIcon::Warning);
    return;
  }
  EndDialog(resources::IDOK);
}

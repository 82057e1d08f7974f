#include "shell/dialogs/web_viewer_dlg.h"

#include "resources/resource_ids.h"
#include "shell/dialogs/port_range.h"
#include "ui/data_exchange.h"

CWebViewerDlg::CWebViewerDlg(ui::Dialog* owner) : Dialog(resources::IDD_WEB_VIEWER, owner) {}

bool CWebViewerDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  SetDlgItemText(resources::IDC_WEB_ADDRESS, m_address);
  SetDlgItemText(resources::IDC_WEB_CA_FINGERPRINT, m_caFingerprint);
  SetDlgItemText(resources::IDC_WEB_SERVER_FINGERPRINT, m_serverFingerprint);
  EnableItem(resources::IDC_WEB_OWN_CERTIFICATE, m_userCertificate);
  return true;
}

void CWebViewerDlg::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Check(dx, resources::IDC_WEB_ENABLED, m_enabled);
  ui::DDX_Text(dx, resources::IDC_WEB_PORT, m_port);
  ui::DDV_MinMaxInt(dx, m_port, kLowestPort, kHighestPort);
  ui::DDX_Text(dx, resources::IDC_WEB_CERTIFICATE_FILE, m_certificateFile);
  ui::DDX_Text(dx, resources::IDC_WEB_KEY_FILE, m_keyFile);
  ui::DDX_Check(dx, resources::IDC_WEB_OWN_CERTIFICATE, m_ownCertificate);
}

void CWebViewerDlg::OnOK() {
  if (!UpdateData(true)) return;
  if (m_certificateFile.empty() != m_keyFile.empty()) {
    GotoDlgCtrl(m_certificateFile.empty() ? resources::IDC_WEB_CERTIFICATE_FILE : resources::IDC_WEB_KEY_FILE);
    MessageBox("Give both the certificate file and its key file.", {}, platform::MessageIcon::Warning);
    return;
  }
  if (!m_certificateFile.empty()) {
    std::string error;
    if (!m_takeCertificate || !m_takeCertificate(m_certificateFile, m_keyFile, error)) {
      GotoDlgCtrl(resources::IDC_WEB_CERTIFICATE_FILE);
      MessageBox(error, {}, platform::MessageIcon::Warning);
      return;
    }
  }
  EndDialog(resources::IDOK);
}

#include "capture/ip_cam_edit_dlg.h"

#include "resources/resource_ids.h"
#include "ui/data_exchange.h"

namespace {
constexpr int kLowestPort = 0;
constexpr int kHighestPort = 65535;
}  // namespace

CIPCamEditDlg::CIPCamEditDlg(ui::Dialog* owner) : Dialog(resources::IDD_IPCAM_EDIT, owner) {}

void CIPCamEditDlg::SetSettings(const IPCameraSettings& settings) {
  m_server = settings.server;
  m_port = settings.port;
  m_login = settings.login;
  m_password = settings.password;
  m_loginURL = settings.loginURL;
  m_imageURL = settings.imageURL;
}

IPCameraSettings CIPCamEditDlg::Settings() const {
  return {m_server, m_port, m_login, m_password, m_loginURL, m_imageURL};
}

void CIPCamEditDlg::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Text(dx, resources::IDC_IPCAM_SERVER, m_server);
  ui::DDX_Text(dx, resources::IDC_IPCAM_PORT, m_port);
  ui::DDV_MinMaxInt(dx, m_port, kLowestPort, kHighestPort);
  ui::DDX_Text(dx, resources::IDC_IPCAM_LOGIN, m_login);
  ui::DDX_Text(dx, resources::IDC_IPCAM_PASSWORD, m_password);
  ui::DDX_Text(dx, resources::IDC_IPCAM_LOGIN_URL, m_loginURL);
  ui::DDV_MaxChars(dx, m_loginURL, static_cast<int>(kMaxIPCameraURLLength));
  ui::DDX_Text(dx, resources::IDC_IPCAM_IMAGE_URL, m_imageURL);
  ui::DDV_MaxChars(dx, m_imageURL, static_cast<int>(kMaxIPCameraURLLength));
}

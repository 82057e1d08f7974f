#include "shell/dialogs/web_viewer_command.h"

#include "resources/resource_ids.h"
#include "shell/dialogs/web_viewer_dlg.h"
#include "web/certificates.h"
#include "web/host_names.h"

bool RunWebViewerCommand(const ServerSettings& settings, const std::string& settingsFolder,
                         const SaveSettingsCallback& saveSettings, ui::Dialog* owner) {
  CWebViewerDlg dlg(owner);
  dlg.m_enabled = settings.WebViewerEnabled ? 1 : 0;
  dlg.m_port = settings.WebViewerPort;
  dlg.m_address = "https://" + web::AddressToOpen(web::kAnyAddress) + ":" + std::to_string(settings.WebViewerPort) + "/";
  web::TlsIdentity identity;
  std::string error;
  if (web::PrepareTlsIdentity(settingsFolder, web::ServerNames(web::kAnyAddress), identity, error)) {
    dlg.m_caFingerprint = identity.caFingerprint;
    dlg.m_serverFingerprint = identity.serverFingerprint + (identity.userCertificate ? " (yours)" : "");
    dlg.m_userCertificate = identity.userCertificate;
  } else {
    dlg.m_caFingerprint = error;
  }
  dlg.m_takeCertificate = [&settingsFolder](const std::string& certificate, const std::string& key,
                                            std::string& why) {
    return web::ImportUserCertificate(settingsFolder, certificate, key, why);
  };
  if (dlg.DoModal() != resources::IDOK) return false;
  if (dlg.m_ownCertificate != 0 && dlg.m_certificateFile.empty()) web::RemoveUserCertificate(settingsFolder);
  saveSettings([&dlg](ServerSettings& s) {
    s.WebViewerEnabled = dlg.m_enabled != 0;
    s.WebViewerPort = dlg.m_port;
  });
  return true;
}

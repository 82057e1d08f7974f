// The web viewer's settings: whether the server serves it and on which port (1 to 65535), the
// address to open and the fingerprints of its certificates, and a certificate and key of the
// user's to use instead of the server's own.
#pragma once

#include <functional>
#include <string>

#include "ui/dialog.h"

class CWebViewerDlg : public ui::Dialog {
 public:
  explicit CWebViewerDlg(ui::Dialog* owner = nullptr);

  int m_enabled = 0;
  int m_port = 8443;
  std::string m_certificateFile;
  std::string m_keyFile;
  // Checked: the user's certificate goes and the server's own is used again.
  int m_ownCertificate = 0;

  // Shown, not edited.
  std::string m_address;
  std::string m_caFingerprint;
  std::string m_serverFingerprint;
  bool m_userCertificate = false;

  // On OK with both files named: checks them and takes them; false with the reason, shown to
  // the user while the dialog stays open.
  std::function<bool(const std::string& certificate, const std::string& key, std::string& error)> m_takeCertificate;

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;
};

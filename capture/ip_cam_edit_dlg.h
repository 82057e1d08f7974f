// The "IP camera settings" dialog: one network camera's six fields by plain data exchange. The
// port must be an integer from 0 to 65535 and each URL at most 1,024 characters; server, login
// and password may be empty.
#pragma once

#include <string>

#include "capture/ip_camera_settings.h"
#include "ui/dialog.h"

// The URLs a new camera starts with.
inline constexpr const char* kDefaultLoginURL = "/login.cgi?$login_un=%s&$login_pw=%s&pda=1";
inline constexpr const char* kDefaultImageURL = "/showimg_pda.cgi?cam=1";

class CIPCamEditDlg : public ui::Dialog {
 public:
  // Starts empty but for the default URLs and port 0.
  explicit CIPCamEditDlg(ui::Dialog* owner = nullptr);

  void SetSettings(const IPCameraSettings& settings);
  IPCameraSettings Settings() const;

  std::string m_server;
  int m_port = 0;
  std::string m_login;
  std::string m_password;
  std::string m_loginURL = kDefaultLoginURL;
  std::string m_imageURL = kDefaultImageURL;

 protected:
  void DoDataExchange(ui::DataExchange& dx) override;
};

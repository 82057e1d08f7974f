// The server password dialog: the password typed twice, masked, at most 64 characters each.
// OK closes it only when both entries are the same, letter case included; an empty password is
// a valid one.
#pragma once

#include <string>

#include "ui/dialog.h"

class CServerPasswordDlg : public ui::Dialog {
 public:
  static constexpr int kMaxPasswordLength = 64;

  explicit CServerPasswordDlg(ui::Dialog* owner = nullptr);

  std::string m_password;
  std::string m_verifyPassword;

 protected:
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnOK() override;
};

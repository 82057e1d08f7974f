// The relay addresses dialog: the primary and the secondary relay address, each in an IP address
// control (first field in the most significant byte; a blank field reads as 0). OK refuses a
// field above 255, with its message, and otherwise hands both back to the caller.
#pragma once

#include <cstdint>

#include "ui/dialog.h"

class CRouterIPDlg : public ui::Dialog {
 public:
  CRouterIPDlg(std::uint32_t primary, std::uint32_t secondary, ui::Dialog* owner = nullptr);

  std::uint32_t m_primaryIP;
  std::uint32_t m_secondaryIP;

 protected:
  void DoDataExchange(ui::DataExchange& dx) override;
};

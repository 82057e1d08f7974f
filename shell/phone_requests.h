// The frame requests of the links' streaming threads, served on the main window's thread: each
// is posted to the window with its link and encoded there into the link's buffers.
#pragma once

#include <memory>

#include "link/phone_link.h"
#include "ui/message_table.h"

class CRSServerDlg;

class CFrameRequests {
 public:
  explicit CFrameRequests(CRSServerDlg& dlg);

  void Register(ui::MessageTable& table);
  // Any thread: queues the request of `link`; false when the window takes no more.
  bool Post(const std::shared_ptr<PhoneLink>& link);

 private:
  // Window's thread. A request for a link a restart replaced is not carried out: its thread is
  // only released.
  void OnFrameRequest(ui::WPARAM index, ui::LPARAM link);

  CRSServerDlg& m_dlg;
};

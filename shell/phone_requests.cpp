#include "shell/phone_requests.h"

#include "link/link_messages.h"
#include "shell/rs_server_dlg.h"

CFrameRequests::CFrameRequests(CRSServerDlg& dlg) : m_dlg(dlg) {}

void CFrameRequests::Register(ui::MessageTable& table) {
  table.OnMessage(WM_FRAME_REQUEST, [this](ui::WPARAM index, ui::LPARAM link) {
    OnFrameRequest(index, link);
    return ui::LRESULT{0};
  });
}

bool CFrameRequests::Post(const std::shared_ptr<PhoneLink>& link) {
  // The message keeps the link alive until it is handled.
  return m_dlg.Queue().PostMessage(WM_FRAME_REQUEST, static_cast<ui::WPARAM>(link->index),
                                   reinterpret_cast<ui::LPARAM>(link.get()), link);
}

void CFrameRequests::OnFrameRequest(ui::WPARAM index, ui::LPARAM lParam) {
  auto* requested = reinterpret_cast<PhoneLink*>(lParam);
  PhoneLink* link = m_dlg.Core().CurrentLink(index, requested);
  if (link == nullptr) {
    requested->DropRequest(WM_FRAME_REQUEST);
    return;
  }
  link->EncodeFollowingFrames();
}

#include "ui/message_table.h"

namespace ui {

void MessageTable::OnCommand(int id, std::function<void()> handler) {
  OnCommandRange(id, id, [handler = std::move(handler)](int) { handler(); });
}

void MessageTable::OnCommandRange(int first, int last, std::function<void(int)> handler) {
  entries_.push_back(Entry{Kind::Command, BN_CLICKED, first, last, std::move(handler), {}});
}

void MessageTable::OnControl(UINT code, int first, int last, std::function<void(int)> handler) {
  entries_.push_back(Entry{Kind::Control, code, first, last, std::move(handler), {}});
}

void MessageTable::OnNotify(UINT code, int id, std::function<void()> handler) {
  entries_.push_back(
      Entry{Kind::Notify, code, id, id, [handler = std::move(handler)](int) { handler(); }, {}});
}

void MessageTable::OnMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
  entries_.push_back(Entry{Kind::Message, message, 0, 0, {}, std::move(handler)});
}

bool MessageTable::Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) const {
  for (const Entry& e : entries_) {
    switch (e.kind) {
      case Kind::Message:
        if (e.message != message) continue;
        result = e.messageHandler(wParam, lParam);
        return true;
      case Kind::Command:
      case Kind::Control: {
        if (message != WM_COMMAND || HIWORD(wParam) != e.message) continue;
        const int id = static_cast<int>(LOWORD(wParam));
        if (id < e.first || id > e.last) continue;
        e.idHandler(id);
        result = 0;
        return true;
      }
      case Kind::Notify: {
        if (message != WM_NOTIFY || static_cast<UINT>(lParam) != e.message) continue;
        const int id = static_cast<int>(wParam);
        if (id != e.first) continue;
        e.idHandler(id);
        result = 0;
        return true;
      }
    }
  }
  return false;
}

}  // namespace ui

// A window's message table: the handlers of its commands, control notifications and messages,
// looked up in the order they were added.
#pragma once

#include <functional>
#include <vector>

#include "ui/window_messages.h"

namespace ui {

class MessageTable {
 public:
  // WM_COMMAND from a menu item, an accelerator-free key or a button click (code BN_CLICKED).
  void OnCommand(int id, std::function<void()> handler);
  void OnCommandRange(int first, int last, std::function<void(int id)> handler);
  // WM_COMMAND with a control notification code (STN_DBLCLK, CBN_SELCHANGE, ...).
  void OnControl(UINT code, int first, int last, std::function<void(int id)> handler);
  // WM_NOTIFY from a control (LVN_ITEMCHANGED, ...).
  void OnNotify(UINT code, int id, std::function<void()> handler);
  // Any message; the handler's result is the message's result.
  void OnMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler);

  // Runs the first matching handler; false when none matches.
  bool Dispatch(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) const;

 private:
  enum class Kind { Command, Control, Notify, Message };
  struct Entry {
    Kind kind;
    UINT message;  // the message, or the notification code
    int first;
    int last;
    std::function<void(int)> idHandler;
    std::function<LRESULT(WPARAM, LPARAM)> messageHandler;
  };
  std::vector<Entry> entries_;
};

}  // namespace ui

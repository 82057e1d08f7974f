#include "ui/user_input.h"

#include <cctype>

#include "resources/resource_ids.h"
#include "ui/data_exchange.h"
#include "ui/dialog.h"

namespace ui::user {

namespace {

Control* Reachable(Dialog& dialog, int id) {
  if (!dialog.AcceptsInput() || !dialog.HasItem(id)) return nullptr;
  Control& c = dialog.Item(id);
  return c.IsEnabled() && c.IsVisible() ? &c : nullptr;
}

void Command(Dialog& dialog, int id, UINT code) {
  dialog.Dispatch(WM_COMMAND, MAKEWPARAM(static_cast<UINT>(id), code), id);
}

bool AllDigits(const std::string& text) {
  for (unsigned char ch : text) {
    if (!std::isdigit(ch)) return false;
  }
  return true;
}

bool ParseAddress(const std::string& text, Control::AddressFields& fields) {
  fields = {};
  std::size_t field = 0;
  std::string digits;
  auto take = [&] {
    if (digits.size() > 3) return false;
    if (!digits.empty()) fields[field] = std::stoi(digits);
    digits.clear();
    return true;
  };
  for (char ch : text) {
    if (ch == '.') {
      if (!take() || ++field > 3) return false;
    } else if (std::isdigit(static_cast<unsigned char>(ch))) {
      digits += ch;
    } else {
      return false;
    }
  }
  return take();
}

}  // namespace

bool Click(Dialog& dialog, int id) {
  Control* c = Reachable(dialog, id);
  if (!c) return false;
  switch (c->Kind()) {
    case ControlKind::PushButton:
      break;
    case ControlKind::CheckBox:
      c->SetCheck(c->GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
      break;
    case ControlKind::RadioButton:
      dialog.CheckRadioButton(id);
      break;
    default:
      return false;
  }
  Command(dialog, id, BN_CLICKED);
  return true;
}

bool Type(Dialog& dialog, int id, const std::string& text) {
  Control* c = Reachable(dialog, id);
  if (!c) return false;
  switch (c->Kind()) {
    case ControlKind::Edit:
      if (c->HasStyle(resources::style::kDigitsOnly) && !AllDigits(text)) return false;
      c->SetText(c->GetLimitText() > 0 ? FirstCharacters(text, c->GetLimitText()) : text);
      return true;
    case ControlKind::ComboBox:
      c->SetText(text);
      return true;
    case ControlKind::IpAddress: {
      Control::AddressFields fields;
      if (!ParseAddress(text, fields)) return false;
      c->SetAddressFields(fields);
      return true;
    }
    default:
      return false;
  }
}

bool DoubleClick(Dialog& dialog, int id) {
  Control* c = Reachable(dialog, id);
  if (!c || !c->HasStyle(resources::style::kNotify)) return false;
  Command(dialog, id, STN_DBLCLK);
  return true;
}

bool Scroll(Dialog& dialog, int id, UINT code, int thumb) {
  Control* c = Reachable(dialog, id);
  if (!c || c->Kind() != ControlKind::Trackbar) return false;
  const int pos = c->GetPos();
  switch (code) {
    case TB_LINEUP: c->SetPos(pos - c->GetLineSize()); break;
    case TB_LINEDOWN: c->SetPos(pos + c->GetLineSize()); break;
    case TB_PAGEUP: c->SetPos(pos - c->GetPageSize()); break;
    case TB_PAGEDOWN: c->SetPos(pos + c->GetPageSize()); break;
    case TB_THUMBTRACK:
    case TB_THUMBPOSITION: c->SetPos(thumb); break;
    case TB_TOP: c->SetPos(c->GetRangeMin()); break;
    case TB_BOTTOM: c->SetPos(c->GetRangeMax()); break;
    case TB_ENDTRACK: break;
    default: return false;
  }
  const bool thumbNotice = code == TB_THUMBTRACK || code == TB_THUMBPOSITION;
  dialog.Dispatch(WM_HSCROLL, MAKEWPARAM(code, thumbNotice ? static_cast<UINT>(c->GetPos()) : 0), id);
  return true;
}

bool ScrollStep(Dialog& dialog, int id, UINT code) {
  return Scroll(dialog, id, code) && Scroll(dialog, id, TB_ENDTRACK);
}

bool DragThumb(Dialog& dialog, int id, int pos) {
  return Scroll(dialog, id, TB_THUMBTRACK, pos) && Scroll(dialog, id, TB_THUMBPOSITION, pos) &&
         Scroll(dialog, id, TB_ENDTRACK);
}

bool SelectRow(Dialog& dialog, int id, int row) {
  Control* c = Reachable(dialog, id);
  if (!c || c->Kind() != ControlKind::ListView || !c->SetItemSelected(row, true)) return false;
  dialog.Dispatch(WM_NOTIFY, static_cast<WPARAM>(id), static_cast<LPARAM>(LVN_ITEMCHANGED));
  return true;
}

bool SelectComboItem(Dialog& dialog, int id, int index) {
  Control* c = Reachable(dialog, id);
  if (!c || c->Kind() != ControlKind::ComboBox || index < 0 || c->SetCurSel(index) < 0) {
    return false;
  }
  Command(dialog, id, CBN_SELCHANGE);
  return true;
}

bool ChooseMenu(Dialog& dialog, UINT id) {
  Menu* menu = dialog.GetMenu();
  if (!dialog.AcceptsInput() || !menu) return false;
  const Menu::Item* item = menu->FindCommand(id);
  if (!item || item->greyed) return false;
  dialog.Dispatch(WM_COMMAND, MAKEWPARAM(id, 0), 0);
  return true;
}

bool ChooseSystemMenu(Dialog& dialog, UINT id) {
  if (!dialog.AcceptsInput()) return false;
  const Menu::Item* item = dialog.GetSystemMenu().FindCommand(id);
  if (!item || item->greyed) return false;
  dialog.Dispatch(WM_SYSCOMMAND, id, 0);
  return true;
}

bool PressEnter(Dialog& dialog) {
  if (!dialog.AcceptsInput()) return false;
  dialog.Dispatch(WM_KEYDOWN, VK_RETURN, 0);
  return true;
}

bool PressEscape(Dialog& dialog) {
  if (!dialog.AcceptsInput()) return false;
  dialog.Dispatch(WM_KEYDOWN, VK_ESCAPE, 0);
  return true;
}

bool CloseBox(Dialog& dialog) {
  if (!dialog.AcceptsInput()) return false;
  dialog.Dispatch(WM_SYSCOMMAND, SC_CLOSE, 0);
  return true;
}

}  // namespace ui::user

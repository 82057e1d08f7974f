#include "ui/menu.h"

namespace ui {

namespace {

void Fill(Menu& menu, const std::vector<resources::MenuTemplateItem>& items) {
  for (const auto& item : items) {
    if (item.separator) {
      menu.AppendSeparator();
    } else if (!item.popup.empty()) {
      Fill(menu.AppendPopup(item.text), item.popup);
    } else {
      menu.AppendItem(item.text, static_cast<UINT>(item.id), item.greyed);
    }
  }
}

}  // namespace

Menu::Menu(const resources::MenuTemplate& t) { Fill(*this, t.items); }

void Menu::SetChangeListener(std::function<void()> listener) { listener_ = std::move(listener); }

Menu* Menu::GetSubMenu(int position) {
  if (position < 0 || position >= GetMenuItemCount()) return nullptr;
  return items_[position].popup.get();
}

const Menu* Menu::GetSubMenu(int position) const {
  if (position < 0 || position >= GetMenuItemCount()) return nullptr;
  return items_[position].popup.get();
}

void Menu::Add(Item item) {
  items_.push_back(std::move(item));
  Changed();
}

void Menu::AppendItem(std::string text, UINT id, bool greyed) {
  Add(Item{std::move(text), id, greyed, false, nullptr});
}

void Menu::AppendSeparator() { Add(Item{"", 0, false, true, nullptr}); }

Menu& Menu::AppendPopup(std::string text) {
  auto popup = std::make_unique<Menu>();
  Menu& child = *popup;
  child.parent_ = this;
  Add(Item{std::move(text), 0, false, false, std::move(popup)});
  return child;
}

bool Menu::DeleteItem(int position) {
  if (position < 0 || position >= GetMenuItemCount()) return false;
  items_.erase(items_.begin() + position);
  Changed();
  return true;
}

void Menu::RemoveAll() {
  items_.clear();
  Changed();
}

void Menu::SetBackground(std::optional<std::uint32_t> rgb) {
  background_ = rgb;
  Changed();
}

bool Menu::EnableItem(UINT id, bool enabled) {
  for (Item& item : items_) {
    if (item.popup) {
      if (item.popup->EnableItem(id, enabled)) return true;
    } else if (!item.separator && item.id == id) {
      item.greyed = !enabled;
      Changed();
      return true;
    }
  }
  return false;
}

const Menu::Item* Menu::FindCommand(UINT id) const {
  for (const Item& item : items_) {
    if (item.popup) {
      if (const Item* found = item.popup->FindCommand(id)) return found;
    } else if (!item.separator && item.id == id) {
      return &item;
    }
  }
  return nullptr;
}

void Menu::Changed() {
  if (parent_) {
    parent_->Changed();
  } else if (listener_) {
    listener_();
  }
}

}  // namespace ui

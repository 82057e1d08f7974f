// A menu: items with command ids, separators, submenus and greyed items. Built from a menu
// resource or by code; changes made at run time (items added, removed, greyed) reach the
// renderer through the owning window.
#pragma once

#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "resources/menu_template.h"
#include "ui/window_messages.h"

namespace ui {

class Menu {
 public:
  struct Item {
    std::string text;
    UINT id = 0;
    bool greyed = false;
    bool separator = false;
    std::unique_ptr<Menu> popup;
  };

  Menu() = default;
  explicit Menu(const resources::MenuTemplate& t);
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // Called after every change of this menu or one of its submenus.
  void SetChangeListener(std::function<void()> listener);

  int GetMenuItemCount() const { return static_cast<int>(items_.size()); }
  const Item& GetItem(int position) const { return items_.at(position); }
  // The submenu at `position`, or nullptr.
  Menu* GetSubMenu(int position);
  const Menu* GetSubMenu(int position) const;

  void AppendItem(std::string text, UINT id, bool greyed = false);
  void AppendSeparator();
  Menu& AppendPopup(std::string text);
  bool DeleteItem(int position);
  void RemoveAll();

  // The background colour (0xRRGGBB) of this menu and all its submenus; none keeps the
  // toolkit's own.
  void SetBackground(std::optional<std::uint32_t> rgb);
  std::optional<std::uint32_t> GetBackground() const { return background_; }

  // Greys or enables the item with this command id, in this menu or a submenu; false when
  // there is none.
  bool EnableItem(UINT id, bool enabled);
  // The item with this command id, in this menu or a submenu, or nullptr.
  const Item* FindCommand(UINT id) const;

 private:
  void Add(Item item);
  void Changed();

  std::vector<Item> items_;
  Menu* parent_ = nullptr;
  std::function<void()> listener_;
  std::optional<std::uint32_t> background_;
};

}  // namespace ui

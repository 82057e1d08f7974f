// Menu resources as data: items with their command ids, submenus and greyed items.
#pragma once

#include <string>
#include <vector>

namespace resources {

struct MenuTemplateItem {
  std::string text;
  int id = 0;                // command id; 0 for a submenu or a separator
  bool greyed = false;
  bool separator = false;
  std::vector<MenuTemplateItem> popup;  // non-empty for a submenu
};

struct MenuTemplate {
  int id = 0;
  std::vector<MenuTemplateItem> items;  // the menu bar, left to right
};

// The menu with this id, or nullptr.
const MenuTemplate* FindMenuTemplate(int id);

}  // namespace resources

#include "resources/menu_template.h"

#include "resources/resource_ids.h"

namespace resources {

namespace {

MenuTemplateItem Item(std::string text, int id, bool greyed = false) {
  return MenuTemplateItem{std::move(text), id, greyed, false, {}};
}

MenuTemplateItem Popup(std::string text, std::vector<MenuTemplateItem> items) {
  return MenuTemplateItem{std::move(text), 0, false, false, std::move(items)};
}

MenuTemplate MainMenu() {
  return MenuTemplate{
      IDR_MAIN_MENU,
      {
          Popup("Files", {Item("Recorded Files", 32794), Item("E&xit", IDCANCEL)}),
          Popup("&Settings",
                {Item("&Access Settings", 32787), Item("Server &Ports", 32772),
                 Item("Server Pass&word", 32773), Item("&Motion Detection", 32786),
                 Popup("Advanced",
                       {Item("Encoding &Quality (Stream)", 32774), Item("Max &Frame Rate", 32789)}),
                 Item("DVR Settings", 32795), Item("&Web Viewer...", 32810)}),
          Popup("IP Cameras", {Item("Add &IP Camera", 32798), Item("&List", 32800)}),
          Popup("DS &Devices", {Item("Generic device", 32776, true)}),
          Item("&About", 32775),
      }};
}

}  // namespace

const MenuTemplate* FindMenuTemplate(int id) {
  static const MenuTemplate main = MainMenu();
  return id == main.id ? &main : nullptr;
}

}  // namespace resources

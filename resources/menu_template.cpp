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
          Popup("Files", {Item("Recorded Files", ID_RECORDED_FILES), Item("E&xit", IDCANCEL)}),
          Popup("&Settings",
                {Item("&Access Settings", ID_ACCESS_SETTINGS), Item("Server &Ports", ID_SERVER_PORTS),
                 Item("Server Pass&word", ID_SERVER_PASSWORD), Item("&Motion Detection", ID_MOTION_DETECTION),
                 Popup("Advanced",
                       {Item("Encoding &Quality (Stream)", ID_ENCODING_QUALITY), Item("Max &Frame Rate", ID_MAX_FRAME_RATE)}),
                 Item("DVR Settings", ID_DVR_SETTINGS), Item("&Web Viewer...", ID_WEB_VIEWER)}),
          Popup("IP Cameras", {Item("Add &IP Camera", ID_ADD_IP_CAMERA), Item("&List", ID_IP_CAMERAS_LIST)}),
          Popup("DS &Devices", {Item("Generic device", ID_GENERIC_DEVICE, true)}),
          Item("&About", ID_ABOUT),
      }};
}

}  // namespace

const MenuTemplate* FindMenuTemplate(int id) {
  static const MenuTemplate main = MainMenu();
  return id == main.id ? &main : nullptr;
}

}  // namespace resources

// Template 190: the window a camera's live picture fills the screen in; one picture
// control, which reports double-clicks.
#include "resources/resource_ids.h"
#include "resources/template_sources.h"

namespace resources {

DialogTemplate FullScreenTemplate() {
  DialogTemplate t;
  t.id = IDD_FULL_SCREEN;
  t.caption = "Orvelo Server";
  t.width = 217;
  t.height = 151;
  t.fontName = "MS Shell Dlg";
  t.fontPoints = 8;
  t.windowStyle = window_style::kFullScreen;
  t.controls = {
      {ControlKind::Picture, IDC_FULL_SCREEN_PICTURE, "", {0, 0, 217, 151}, style::kNotify, IDB_NO_VIDEO},
  };
  return t;
}

}  // namespace resources

// Template 149: the small "Connecting..." window with its progress bar.
#include "resources/resource_ids.h"
#include "resources/template_sources.h"

namespace resources {

DialogTemplate InfoWindowTemplate() {
  DialogTemplate t;
  t.id = IDD_INFO;
  t.width = 134;
  t.height = 34;
  t.fontName = "MS Shell Dlg";
  t.fontPoints = 8;
  t.windowStyle = window_style::kToolWindow | window_style::kTopmost;
  t.controls = {
      {ControlKind::Static, kUnnamedControl, "Connecting...", {8, 4, 118, 8}, 0, 0},
      {ControlKind::Progress, IDC_CONNECTING_PROGRESS, "", {8, 14, 118, 14}, 0, 0},
  };
  return t;
}

}  // namespace resources

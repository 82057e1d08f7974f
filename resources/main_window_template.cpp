// Template 102: the main window with its four camera cells, the server status panel, the DVR
// panel and the logo.
#include "resources/resource_ids.h"
#include "resources/template_sources.h"

namespace resources {

namespace {

ControlTemplate Control(ControlKind kind, int id, std::string text, Rect rect,
                        std::uint32_t flags = 0, int image = 0) {
  return ControlTemplate{kind, id, std::move(text), rect, flags, image};
}

// A lamp picture with its label to the right.
void AddLamp(std::vector<ControlTemplate>& controls, int id, int image, int x, int y,
             const char* label, int labelWidth, int labelHeight) {
  controls.push_back(Control(ControlKind::Picture, id, "", {x, y, 11, 10}, 0, image));
  controls.push_back(
      Control(ControlKind::Static, kUnnamedControl, label, {x + 14, y + 1, labelWidth, labelHeight}));
}

}  // namespace

DialogTemplate MainWindowTemplate() {
  DialogTemplate t;
  t.id = IDD_MAIN_WINDOW;
  t.caption = "Orvelo Server";
  t.width = 665;
  t.height = 372;
  t.fontName = "MS Sans Serif";
  t.fontPoints = 8;
  t.menu = IDR_MAIN_MENU;
  t.windowStyle = window_style::kCaption | window_style::kSystemMenu |
                  window_style::kMinimizeBox | window_style::kVisible | window_style::kAppWindow;

  auto& c = t.controls;
  // The four camera cells: frame, preview, record/play lamp with label, recording check box.
  struct Cell {
    int x, y;
    int lampX;
  };
  const Cell cells[kPreviewCells] = {{4, 4, 9}, {226, 4, 232}, {4, 189, 9}, {226, 189, 232}};
  for (int k = 0; k < kPreviewCells; ++k) {
    const int x = cells[k].x;
    const int y = cells[k].y;
    c.push_back(Control(ControlKind::Frame, kUnnamedControl, "", {x, y, 221, 180}));
    c.push_back(Control(ControlKind::Picture, IDC_PREVIEW + k, "", {x + 2, y + 2, 217, 151},
                        style::kNotify, IDB_NO_VIDEO));
    AddLamp(c, IDC_RECORD_LAMP + k, IDB_LAMP_GREY, cells[k].lampX, y + 161, "Record / Play", 50, 8);
    c.push_back(Control(ControlKind::CheckBox, IDC_ENABLE_RECORDING + k, "Enable Recording",
                        {x + 142, y + 161, 73, 10}));
  }

  // Server status panel.
  c.push_back(Control(ControlKind::Frame, kUnnamedControl, "", {453, 4, 207, 65}));
  c.push_back(Control(ControlKind::Static, IDC_STATUS_TITLE, "  Server status", {453, 4, 207, 15},
                      style::kCenterVertically));
  AddLamp(c, IDC_LISTENING_LAMP, IDB_LAMP_GREY, 461, 25, "Listening", 40, 8);
  AddLamp(c, IDC_STREAMING_LAMP, IDB_LAMP_GREY, 461, 38, "Streaming", 40, 8);
  AddLamp(c, IDC_OFF_LAMP, IDB_LAMP_RED, 461, 51, "Off", 40, 8);
  AddLamp(c, IDC_MOTION_LAMP, IDB_LAMP_GREY, 517, 25, "Video Motion \nMonitor (on/off)", 60, 18);
  AddLamp(c, IDC_ROUTER_LAMP, IDB_LAMP_GREY, 593, 25, "Via Orvelo Router (on/off)", 52, 18);

  // DVR panel.
  c.push_back(Control(ControlKind::Frame, kUnnamedControl, "", {453, 85, 207, 74}));
  c.push_back(Control(ControlKind::Static, IDC_DVR_TITLE, "  DVR Control", {453, 85, 207, 15},
                      style::kCenterVertically));
  c.push_back(Control(ControlKind::Trackbar, IDC_TRACKBAR, "", {457, 107, 199, 18},
                      style::kDisabled | style::kAutoTicks));
  c.push_back(Control(ControlKind::PushButton, IDC_RECORD, "Record", {461, 132, 37, 19}));
  c.push_back(Control(ControlKind::PushButton, IDC_SLOWER, "Slower", {502, 132, 37, 19}, style::kDisabled));
  c.push_back(Control(ControlKind::PushButton, IDC_PLAY, "Play", {543, 132, 37, 19}));
  c.push_back(Control(ControlKind::PushButton, IDC_FASTER, "Faster", {584, 132, 37, 19}, style::kDisabled));

  c.push_back(Control(ControlKind::Picture, kUnnamedControl, "", {553, 275, 107, 77}, 0, IDB_LOGO));
  return t;
}

}  // namespace resources

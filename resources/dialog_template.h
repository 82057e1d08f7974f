// Dialog templates as data: the window's caption, size and font, and its controls with their
// kind, id, text, rectangle in dialog units and style. Renderers build windows from these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace resources {

// The id of controls that code never addresses (labels, frames, decoration).
constexpr int kUnnamedControl = -1;

enum class ControlKind {
  Static,       // text label
  Edit,         // single-line edit box
  PushButton,
  CheckBox,
  RadioButton,
  GroupBox,
  Frame,        // black rectangle border
  Picture,      // shows a bitmap, an icon or a picture handed to it
  Trackbar,     // horizontal slider
  Progress,
  ListView,     // report view: columns and rows
  ComboBox,     // drop-down with an edit field
  IpAddress,    // four-field dotted address
};

// Control style flags; each applies to the kinds named.
namespace style {
constexpr std::uint32_t kDisabled = 1u << 0;
constexpr std::uint32_t kHidden = 1u << 1;
constexpr std::uint32_t kGroup = 1u << 2;           // radio button: starts a new group
constexpr std::uint32_t kDefaultButton = 1u << 3;   // push button
constexpr std::uint32_t kPassword = 1u << 4;        // edit: masks what is typed
constexpr std::uint32_t kDigitsOnly = 1u << 5;      // edit: refuses anything but digits
constexpr std::uint32_t kAlignRight = 1u << 6;      // static, edit
constexpr std::uint32_t kAlignCenter = 1u << 7;     // static
constexpr std::uint32_t kNotify = 1u << 8;          // picture: reports double-clicks
constexpr std::uint32_t kSorted = 1u << 9;          // combo box: keeps its entries sorted
constexpr std::uint32_t kSingleSelection = 1u << 10;  // list view
constexpr std::uint32_t kShowSelectionAlways = 1u << 11;  // list view
constexpr std::uint32_t kCenterVertically = 1u << 12;     // static
constexpr std::uint32_t kIcon = 1u << 13;           // picture: the image id names an icon
constexpr std::uint32_t kAutoTicks = 1u << 14;      // trackbar
}  // namespace style

// Window style flags of a dialog.
namespace window_style {
constexpr std::uint32_t kCaption = 1u << 0;
constexpr std::uint32_t kSystemMenu = 1u << 1;
constexpr std::uint32_t kMinimizeBox = 1u << 2;
constexpr std::uint32_t kToolWindow = 1u << 3;
constexpr std::uint32_t kTopmost = 1u << 4;
constexpr std::uint32_t kVisible = 1u << 5;
constexpr std::uint32_t kAppWindow = 1u << 6;  // shown in the task bar
// Fills the screen when shown, its controls laid over the whole of it; it stays with its owner
// and takes input while the owner runs modally.
constexpr std::uint32_t kFullScreen = 1u << 7;
}  // namespace window_style

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct ControlTemplate {
  ControlKind kind = ControlKind::Static;
  int id = kUnnamedControl;
  std::string text;
  Rect rect;  // dialog units
  std::uint32_t style = 0;
  int image = 0;  // picture: the bitmap (or, with style::kIcon, the icon) shown at first
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  int width = 0;   // dialog units
  int height = 0;
  std::string fontName;
  int fontPoints = 8;
  int menu = 0;  // menu resource, 0 for none
  std::uint32_t windowStyle = 0;
  std::vector<ControlTemplate> controls;
};

// The template with this id, or nullptr.
const DialogTemplate* FindDialogTemplate(int id);
// Every template, in id order.
std::vector<const DialogTemplate*> AllDialogTemplates();
// Adds a template made elsewhere (a test's own window); false when its id is taken.
bool RegisterDialogTemplate(DialogTemplate t);

}  // namespace resources

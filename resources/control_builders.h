// Short builders for the controls of the small dialog templates.
#pragma once

#include "resources/dialog_template.h"
#include "resources/resource_ids.h"

namespace resources::build {

inline ControlTemplate Label(std::string text, Rect rect, std::uint32_t flags = 0) {
  return {ControlKind::Static, kUnnamedControl, std::move(text), rect, flags, 0};
}
inline ControlTemplate Edit(int id, Rect rect, std::uint32_t flags = 0) {
  return {ControlKind::Edit, id, "", rect, flags, 0};
}
inline ControlTemplate Button(int id, std::string text, Rect rect, std::uint32_t flags = 0) {
  return {ControlKind::PushButton, id, std::move(text), rect, flags, 0};
}
inline ControlTemplate Group(std::string text, Rect rect) {
  return {ControlKind::GroupBox, kUnnamedControl, std::move(text), rect, 0, 0};
}
inline ControlTemplate Trackbar(int id, Rect rect) {
  return {ControlKind::Trackbar, id, "", rect, style::kAutoTicks, 0};
}

// The usual settings dialog frame: caption, 8-point font, title bar with system menu.
inline DialogTemplate Dialog(int id, std::string caption, int width, int height) {
  DialogTemplate t;
  t.id = id;
  t.caption = std::move(caption);
  t.width = width;
  t.height = height;
  t.fontName = "MS Sans Serif";
  t.fontPoints = 8;
  t.windowStyle = window_style::kCaption | window_style::kSystemMenu | window_style::kVisible;
  return t;
}

// OK (default) and Cancel side by side, right-aligned at the bottom.
inline void AddOkCancel(DialogTemplate& t) {
  const int y = t.height - 21;
  t.controls.push_back(Button(IDOK, "OK", {t.width - 114, y, 50, 14}, style::kDefaultButton));
  t.controls.push_back(Button(IDCANCEL, "Cancel", {t.width - 57, y, 50, 14}));
}

}  // namespace resources::build

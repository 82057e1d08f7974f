#include "tests/ui/example_dialogs.h"

#include <mutex>

namespace uitest {

using resources::ControlKind;
namespace style = resources::style;

void RegisterGalleryTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    resources::DialogTemplate t;
    t.id = kGalleryTemplate;
    t.caption = "Gallery";
    t.width = 300;
    t.height = 200;
    t.fontName = "MS Sans Serif";
    t.windowStyle = resources::window_style::kCaption | resources::window_style::kSystemMenu |
                    resources::window_style::kVisible;
    t.controls = {
        {ControlKind::GroupBox, resources::kUnnamedControl, "Use Router:", {4, 4, 90, 40}, 0, 0},
        {ControlKind::RadioButton, kGalleryRadioNo, "NO", {10, 16, 40, 10}, style::kGroup, 0},
        {ControlKind::RadioButton, kGalleryRadioYes, "YES", {10, 28, 40, 10}, 0, 0},
        {ControlKind::Static, resources::kUnnamedControl, "Site:", {100, 6, 30, 8}, 0, 0},
        {ControlKind::Edit, kGalleryEdit, "", {130, 4, 60, 12}, style::kPassword, 0},
        {ControlKind::Edit, kGalleryDigits, "", {200, 4, 40, 12}, style::kDigitsOnly, 0},
        {ControlKind::CheckBox, kGalleryCheck, "Yes/No", {100, 22, 50, 10}, 0, 0},
        {ControlKind::Trackbar, kGalleryTrackbar, "", {4, 50, 150, 18}, style::kAutoTicks, 0},
        {ControlKind::Progress, kGalleryProgress, "", {160, 50, 130, 12}, 0, 0},
        {ControlKind::ListView, kGalleryList, "", {4, 72, 186, 70},
         style::kSingleSelection | style::kShowSelectionAlways, 0},
        {ControlKind::ComboBox, kGalleryCombo, "", {200, 72, 90, 60}, style::kSorted, 0},
        {ControlKind::IpAddress, kGalleryAddress, "", {200, 90, 90, 12}, 0, 0},
        {ControlKind::Picture, kGalleryPicture, "", {200, 106, 60, 40}, style::kNotify, 0},
        {ControlKind::Frame, resources::kUnnamedControl, "", {198, 104, 64, 44}, 0, 0},
        {ControlKind::PushButton, kGalleryButton, "Press", {4, 150, 50, 14}, style::kDefaultButton, 0},
        {ControlKind::PushButton, kGalleryOtherButton, "Other", {60, 150, 50, 14}, style::kDisabled, 0},
        {ControlKind::PushButton, resources::IDCANCEL, "Cancel", {240, 180, 50, 14}, 0, 0},
    };
    resources::RegisterDialogTemplate(std::move(t));
  });
}

GalleryDialog::GalleryDialog(ui::Dialog* owner) : Dialog(kGalleryTemplate, owner) {
  RegisterGalleryTemplate();
  Messages().OnCommand(kGalleryButton, [this] {
    events.push_back("press");
    if (onPress) onPress();
  });
  Messages().OnCommandRange(kGalleryCheck, kGalleryRadioYes, [this](int id) {
    events.push_back("click " + std::to_string(id));
  });
  Messages().OnControl(ui::STN_DBLCLK, kGalleryPicture, kGalleryPicture, [this](int id) {
    events.push_back("double-click " + std::to_string(id));
  });
  Messages().OnControl(ui::CBN_SELCHANGE, kGalleryCombo, kGalleryCombo, [this](int) {
    events.push_back("combo " + GetDlgItemText(kGalleryCombo));
  });
  Messages().OnNotify(ui::LVN_ITEMCHANGED, kGalleryList, [this] {
    events.push_back("row " + std::to_string(Item(kGalleryList).GetNextSelected()));
  });
  Messages().OnMessage(ui::WM_HSCROLL, [this](ui::WPARAM w, ui::LPARAM) {
    events.push_back("scroll " + std::to_string(ui::LOWORD(w)) + " " +
                     std::to_string(ui::HIWORD(w)) + " at " +
                     std::to_string(Item(kGalleryTrackbar).GetPos()));
    return ui::LRESULT{0};
  });
  Messages().OnMessage(ui::WM_TIMER, [this](ui::WPARAM id, ui::LPARAM) {
    events.push_back("timer " + std::to_string(id));
    return ui::LRESULT{0};
  });
  Messages().OnMessage(ui::WM_APP + 2, [this](ui::WPARAM w, ui::LPARAM) {
    events.push_back("app " + std::to_string(w));
    return static_cast<ui::LRESULT>(w + 1);
  });
}

bool GalleryDialog::OnInitDialog() {
  Dialog::OnInitDialog();
  ui::Control& list = Item(kGalleryList);
  list.SetExtendedStyle(ui::LVS_EX_FULLROWSELECT | ui::LVS_EX_GRIDLINES);
  list.InsertColumn(0, "No.", ui::ColumnAlign::Right, 32);
  list.InsertColumn(1, "Server name", ui::ColumnAlign::Left, 150);
  for (int i = 0; i < 3; ++i) {
    list.InsertItem(i, std::to_string(i + 1));
    list.SetItemText(i, 1, "camera-" + std::to_string(i + 1) + ".local");
  }
  ui::Control& combo = Item(kGalleryCombo);
  for (const char* date : {"12/31/2007", "01/01/2008", "06/15/2007"}) combo.AddString(date);
  combo.SetCurSel(0);
  Item(kGalleryProgress).SetPos(40);
  Item(kGalleryTrackbar).SetPos(30);
  return true;
}

void GalleryDialog::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Radio(dx, kGalleryRadioNo, relayUse);
  ui::DDX_IPAddress(dx, kGalleryAddress, address);
  ui::DDX_Text(dx, kGalleryEdit, site);
  ui::DDV_MaxChars(dx, site, 16);
}

}  // namespace uitest

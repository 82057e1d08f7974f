// The templates of the access settings, of the relay addresses it opens through "Advanced",
// and of the relay information shown once on the first start.
#include <string>

#include "resources/control_builders.h"
#include "resources/template_sources.h"

namespace resources {

using namespace build;

namespace {

ControlTemplate Radio(int id, std::string text, Rect rect, std::uint32_t flags = 0) {
  return {ControlKind::RadioButton, id, std::move(text), rect, flags, 0};
}
ControlTemplate Check(int id, std::string text, Rect rect) {
  return {ControlKind::CheckBox, id, std::move(text), rect, 0, 0};
}
ControlTemplate Address(int id, Rect rect) {
  return {ControlKind::IpAddress, id, "", rect, 0, 0};
}

// Where users learn about the relay service: the manual page installed with the program.
constexpr const char* kRelaySupportContact = "man orvelo-server";

}  // namespace

DialogTemplate AccessSettingsTemplate() {
  DialogTemplate t = Dialog(IDD_ACCESS_SETTINGS, "Access Settings", 448, 241);
  t.controls = {
      Button(IDOK, "OK", {391, 7, 50, 14}, style::kDefaultButton),
      Button(IDCANCEL, "Cancel", {391, 25, 50, 14}),
      Group("Use Router (for dynamic IP):", {7, 7, 200, 42}),
      Radio(IDC_ROUTER_NO, "NO", {17, 19, 40, 10}, style::kGroup),
      Radio(IDC_ROUTER_YES, "YES", {17, 33, 40, 10}),
      Button(IDC_ADVANCED, "Advanced", {148, 26, 50, 14}),
      Group("Site name:", {215, 7, 165, 42}),
      Edit(IDC_LOCATION, {223, 24, 149, 13}, style::kDisabled),
      Group("Device Access List:", {7, 55, 434, 179}),
      Label("Phone access:", {303, 66, 50, 8}),
      Label("PC access:", {368, 66, 50, 8}),
  };
  // One row per phone: its ID, its optional name, and the two permissions.
  constexpr const char* kOrdinals[] = {"1st", "2nd", "3rd", "4th"};
  for (int row = 0; row < kAccessRows; ++row) {
    const int y = 78 + row * 38;
    t.controls.push_back(Label(std::string(kOrdinals[row]) + " IMEI/phone ID:", {15, y, 130, 8}));
    t.controls.push_back(Edit(IDC_PHONE_ID[row], {15, y + 10, 130, 13}));
    t.controls.push_back(Label("Name (optional):", {155, y, 130, 8}));
    t.controls.push_back(Edit(IDC_USER_NAME[row], {155, y + 10, 130, 13}));
    t.controls.push_back(Check(IDC_PHONE_ACCESS[row], "Yes/No", {305, y + 12, 45, 10}));
    t.controls.push_back(Check(IDC_PC_ACCESS[row], "Yes/No", {370, y + 12, 45, 10}));
  }
  return t;
}

DialogTemplate RouterInfoTemplate() {
  DialogTemplate t = Dialog(IDD_ROUTER_INFO, "Info", 242, 148);
  t.controls = {
      Label("Orvelo Router enabled!", {7, 7, 228, 10}),
      Label("The phone application will connect to the server via Orvelo Router. Please enter "
            "your IMEI number(or phone ID) in the next dialog.",
            {7, 22, 228, 26}),
      Label("For Symbian applications you can find the IMEI by opening Orvelo on the phone and "
            "selecting \"About product\" menu item. For Java phone applications you will receive "
            "the phone ID by e-mail.",
            {7, 52, 228, 34}),
      Label(std::string("Note: For details about Orvelo Router service please contact us at:\n") +
                kRelaySupportContact,
            {7, 92, 228, 26}),
      Button(IDOK, "OK", {96, 127, 50, 14}, style::kDefaultButton),
  };
  return t;
}

DialogTemplate RouterAddressesTemplate() {
  DialogTemplate t = Dialog(IDD_ROUTER_ADDRESSES, "Orvelo Router IP Addresses", 268, 63);
  t.controls = {
      Label("Primary IP address:", {12, 19, 80, 8}),
      Address(IDC_PRIMARY_IP, {96, 16, 100, 15}),
      Label("Secondary IP address:", {12, 38, 80, 8}),
      Address(IDC_SECONDARY_IP, {96, 35, 100, 15}),
      Button(IDOK, "OK", {211, 7, 50, 14}, style::kDefaultButton),
      Button(IDCANCEL, "Cancel", {211, 23, 50, 14}),
  };
  return t;
}

}  // namespace resources

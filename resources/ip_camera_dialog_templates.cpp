// The templates of the IP camera dialogs: one camera's settings, and the list of cameras.
#include "resources/control_builders.h"
#include "resources/template_sources.h"

namespace resources {

using namespace build;

DialogTemplate IPCamEditTemplate() {
  DialogTemplate t = Dialog(IDD_IPCAM_EDIT, "IP camera settings", 270, 170);
  t.controls = {
      Group("IP camera settings", {7, 7, 196, 84}),
      Label("Server name: ", {15, 22, 72, 8}),
      Edit(IDC_IPCAM_SERVER, {90, 20, 105, 13}),
      Label("Camera port:", {15, 39, 72, 8}),
      Edit(IDC_IPCAM_PORT, {90, 37, 40, 13}),
      Label("Login (user name):", {15, 56, 72, 8}),
      Edit(IDC_IPCAM_LOGIN, {90, 54, 105, 13}),
      Label("Password:", {15, 73, 72, 8}),
      Edit(IDC_IPCAM_PASSWORD, {90, 71, 105, 13}, style::kPassword),
      Group("IP camera advanced settings", {7, 97, 256, 64}),
      Label("Login URL:", {15, 112, 45, 8}),
      Edit(IDC_IPCAM_LOGIN_URL, {62, 110, 193, 13}),
      Label("Image URL:", {15, 131, 45, 8}),
      Edit(IDC_IPCAM_IMAGE_URL, {62, 129, 193, 13}),
      Button(IDOK, "OK", {213, 7, 50, 14}, style::kDefaultButton),
      Button(IDCANCEL, "Cancel", {213, 25, 50, 14}),
  };
  return t;
}

DialogTemplate IPCamsListTemplate() {
  DialogTemplate t = Dialog(IDD_IPCAMS_LIST, "IP cameras list", 330, 150);
  t.controls = {
      {ControlKind::ListView, IDC_IPCAM_LIST, "", {7, 7, 259, 136}, style::kShowSelectionAlways, 0},
      Button(IDC_IPCAM_ADD, "Add", {273, 7, 50, 14}),
      Button(IDC_IPCAM_EDIT, "Edit", {273, 25, 50, 14}),
      Button(IDC_IPCAM_DELETE, "Delete", {273, 43, 50, 14}),
      Button(IDOK, "OK", {273, 129, 50, 14}, style::kDefaultButton),
  };
  return t;
}

}  // namespace resources

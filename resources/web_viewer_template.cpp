// The template of the web viewer's settings dialog.
#include "resources/control_builders.h"
#include "resources/template_sources.h"

namespace resources {

using namespace build;

DialogTemplate WebViewerTemplate() {
  DialogTemplate t = Dialog(IDD_WEB_VIEWER, "Web Viewer", 290, 250);
  t.controls = {
      Label("Watch the cameras in any browser: open the address below and log in with the server "
            "password.",
            {7, 7, 276, 16}),
      {ControlKind::CheckBox, IDC_WEB_ENABLED, "Serve the web viewer", {7, 29, 110, 10}, 0, 0},
      Label("Port:", {140, 30, 20, 8}),
      Edit(IDC_WEB_PORT, {162, 28, 40, 13}, style::kDigitsOnly),
      Label("Address:", {7, 50, 40, 8}),
      {ControlKind::Static, IDC_WEB_ADDRESS, "", {50, 50, 233, 8}, 0, 0},
      Label("Certificate authority (SHA-256):", {7, 66, 276, 8}),
      {ControlKind::Static, IDC_WEB_CA_FINGERPRINT, "", {7, 76, 276, 18}, 0, 0},
      Label("Server certificate (SHA-256):", {7, 98, 276, 8}),
      {ControlKind::Static, IDC_WEB_SERVER_FINGERPRINT, "", {7, 108, 276, 18}, 0, 0},
      Label("A phone trusts the server once it has installed the certificate authority from the "
            "address followed by ca.crt.",
            {7, 130, 276, 16}),
      Group("Your own certificate (optional)", {7, 150, 276, 72}),
      Label("Certificate file:", {14, 165, 58, 8}),
      Edit(IDC_WEB_CERTIFICATE_FILE, {74, 163, 202, 13}),
      Label("Key file:", {14, 183, 58, 8}),
      Edit(IDC_WEB_KEY_FILE, {74, 181, 202, 13}),
      {ControlKind::CheckBox, IDC_WEB_OWN_CERTIFICATE, "Use the server's own certificate again", {14, 202, 200, 10}, style::kDisabled, 0},
  };
  AddOkCancel(t);
  return t;
}

}  // namespace resources

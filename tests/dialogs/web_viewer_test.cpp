#include "shell/dialogs/web_viewer_command.h"

#include "shell/dialogs/web_viewer_dlg.h"
#include "tests/dialogs/command_fixture.h"
#include "tests/support/temp_folder.h"
#include "web/certificates.h"
#include "web/host_names.h"

namespace {

using resources::IDCANCEL;
using resources::IDOK;
constexpr int kEnabled = resources::IDC_WEB_ENABLED;
constexpr int kPort = resources::IDC_WEB_PORT;
constexpr int kCertificate = resources::IDC_WEB_CERTIFICATE_FILE;
constexpr int kKey = resources::IDC_WEB_KEY_FILE;
constexpr int kOwn = resources::IDC_WEB_OWN_CERTIFICATE;

class WebViewerDialog : public dialogtest::CommandTest {
 protected:
  bool Run() { return RunWebViewerCommand(settings, folder.Path().string(), save); }
  web::TlsIdentity Identity() {
    web::TlsIdentity identity;
    std::string error;
    EXPECT_TRUE(web::PrepareTlsIdentity(folder.Path().string(), web::ServerNames(web::kAnyAddress), identity, error));
    return identity;
  }
  testsupport::TempFolder folder;
};

// The dialog shows the two values, the address to open and the fingerprints of the certificates
// it made on first use; OK saves what the user set.
TEST_F(WebViewerDialog, ShowsTheAddressAndBothFingerprintsAndSavesOnOk) {
  settings.WebViewerEnabled = false;
  settings.WebViewerPort = 8443;
  screen.WhenModal(resources::IDD_WEB_VIEWER, [&](ui::ScriptedUser& user) {
    ui::Dialog& window = user.Window();
    EXPECT_EQ(window.GetWindowText(), "Web Viewer");
    EXPECT_EQ(window.IsDlgButtonChecked(kEnabled), 0);
    EXPECT_EQ(window.GetDlgItemText(kPort), "8443");
    EXPECT_EQ(window.GetDlgItemText(resources::IDC_WEB_ADDRESS),
              "https://" + web::AddressToOpen(web::kAnyAddress) + ":8443/");
    const web::TlsIdentity identity = Identity();
    EXPECT_EQ(window.GetDlgItemText(resources::IDC_WEB_CA_FINGERPRINT), identity.caFingerprint);
    EXPECT_EQ(window.GetDlgItemText(resources::IDC_WEB_SERVER_FINGERPRINT), identity.serverFingerprint);
    EXPECT_FALSE(window.Item(kOwn).IsEnabled());
    user.Click(kEnabled);
    ASSERT_TRUE(user.Type(kPort, "9443"));
    user.Click(IDOK);
  });
  EXPECT_TRUE(Run());
  EXPECT_EQ(calls, std::vector<std::string>{"save"});
  EXPECT_EQ(saved, Expected([](ServerSettings& s) {
              s.WebViewerEnabled = true;
              s.WebViewerPort = 9443;
            }));
}

struct PortCase {
  const char* typed;
  const char* refusal;  // nullptr: taken
};

class WebViewerPort : public WebViewerDialog, public ::testing::WithParamInterface<PortCase> {};

TEST_P(WebViewerPort, IsAnIntegerFrom1To65535) {
  const PortCase& c = GetParam();
  screen.WhenModal(resources::IDD_WEB_VIEWER, [&](ui::ScriptedUser& user) {
    ASSERT_TRUE(user.Type(kPort, c.typed));
    user.Click(IDOK);
    if (!c.refusal) return;
    ASSERT_TRUE(user.IsOpen());
    EXPECT_EQ(user.Window().GetFocusId(), kPort);
    user.Click(IDCANCEL);
  });
  const bool taken = Run();
  EXPECT_EQ(taken, c.refusal == nullptr);
  if (c.refusal) {
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, c.refusal);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(storetest::Describe(settings), Unchanged());
  } else {
    EXPECT_EQ(settings.WebViewerPort, std::stoi(c.typed));
  }
}

constexpr const char* kRange = "Please enter an integer between 1 and 65535.";

INSTANTIATE_TEST_SUITE_P(Cases, WebViewerPort,
                         ::testing::Values(PortCase{"1", nullptr}, PortCase{"65535", nullptr},
                                           PortCase{"0", kRange}, PortCase{"65536", kRange},
                                           PortCase{"", "Please enter an integer."}),
                         [](const ::testing::TestParamInfo<PortCase>& info) {
                           return "Port" + std::string(*info.param.typed ? info.param.typed : "Empty");
                         });

// Cancel changes nothing, not even when files were named.
TEST_F(WebViewerDialog, CancelChangesNothing) {
  screen.WhenModal(resources::IDD_WEB_VIEWER, [&](ui::ScriptedUser& user) {
    user.Click(kEnabled);
    user.Type(kPort, "1234");
    user.Click(IDCANCEL);
  });
  EXPECT_FALSE(Run());
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(storetest::Describe(settings), Unchanged());
  EXPECT_FALSE(web::HasUserCertificate(folder.Path().string()));
}

// The user's certificate: both files are wanted, a key of another certificate is refused with
// the reason and the dialog stays open; a good pair is taken and shown next time, and the box
// gives it up again.
TEST_F(WebViewerDialog, TakesAndGivesUpTheUsersCertificate) {
  testsupport::TempFolder theirs;
  web::TlsIdentity other;
  std::string error;
  ASSERT_TRUE(web::PrepareTlsIdentity(theirs.Path().string(), {"cam.example.org"}, other, error));
  const std::string certificate = (theirs.Path() / web::kServerCertificateFile).string();
  const std::string key = (theirs.Path() / web::kServerKeyFile).string();
  const std::string wrongKey = (theirs.Path() / web::kCaKeyFile).string();

  screen.WhenModal(resources::IDD_WEB_VIEWER, [&](ui::ScriptedUser& user) {
    user.Type(kCertificate, certificate);
    user.Click(IDOK);
    ASSERT_TRUE(user.IsOpen());
    EXPECT_EQ(user.Window().GetFocusId(), kKey);
    user.Type(kKey, wrongKey);
    user.Click(IDOK);
    ASSERT_TRUE(user.IsOpen());
    user.Type(kKey, key);
    user.Click(IDOK);
  });
  EXPECT_TRUE(Run());
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Shown()[0].text, "Give both the certificate file and its key file.");
  EXPECT_EQ(boxes.Shown()[1].text, "The key does not belong to the certificate.");
  EXPECT_TRUE(web::HasUserCertificate(folder.Path().string()));

  screen.WhenModal(resources::IDD_WEB_VIEWER, [&](ui::ScriptedUser& user) {
    EXPECT_EQ(user.Window().GetDlgItemText(resources::IDC_WEB_SERVER_FINGERPRINT),
              other.serverFingerprint + " (yours)");
    EXPECT_TRUE(user.Window().Item(kOwn).IsEnabled());
    user.Click(kOwn);
    user.Click(IDOK);
  });
  EXPECT_TRUE(Run());
  EXPECT_FALSE(web::HasUserCertificate(folder.Path().string()));
}

}  // namespace

// A stored server password that cannot be read, and saves that fail, as the main window meets
// them: the window says so, asks for a password, and lets no phone in with the empty one.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/paths.h"
#include "platform/protect.h"
#include "platform/registry.h"
#include "platform/threading.h"
#include "resources/resource_ids.h"
#include "shell/rs_server_dlg.h"
#include "tests/shell/scripted_cameras.h"
#include "tests/shell/direct_mode_store.h"
#include "tests/support/listening_port.h"
#include "tests/support/loopback_client.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/temp_config_home.h"
#include "tests/support/wait_until.h"
#include "ui/scripted_renderer.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Token;

constexpr int kPassword = 1040;
constexpr int kVerify = 1042;
constexpr int ID_SERVER_PASSWORD = 32773;
const std::string kUnreadableBox =
    "The stored server password could not be read.\n"
    "No phone can connect until a new server password is set.\n";
const std::string kStoreError = "Error accessing registry.\n";

enum class KeyDamage { Truncated, Deleted };

class StoredPassword : public ::testing::TestWithParam<KeyDamage> {
 protected:
  void SetUp() override {
    cameras.Use(dlg);
    ServerSettings stored = shelltest::DirectModeSettings();
    stored.ServerPassword = "Old secret";
    ASSERT_TRUE(::SaveSettings(stored, IPCameraList()));
    if (GetParam() == KeyDamage::Truncated) {
      fs::resize_file(platform::MachineKeyPath(), 7);
    } else {
      fs::remove(platform::MachineKeyPath());
    }
    dlg.Core().Server().m_listenAddress = [] { return platform::kLoopbackAddress; };
  }

  // A phone on a thread of its own signs on at the command port with `password`, while this
  // thread serves the window (the link's lamp updates wait for it). The answer, or nothing.
  std::optional<std::string> SignOn(const std::string& password) {
    const std::uint16_t port = testsupport::WaitForListeningPort(dlg.Core().Server().m_listenCmd);
    testsupport::LoopbackClient phone;
    std::optional<std::string> answer;
    std::atomic<bool> done{false};
    platform::Thread client([&] {
      if (phone.Connect(port) && phone.SendIdentification(shelltest::kAllowedPhone) &&
          phone.ReadExactly(Token("CMDRDY").size()) == Token("CMDRDY") && phone.SendToken(password)) {
        answer = phone.ReadExactly(Token("PWDOK").size());
      }
      done = true;
    });
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      screen.PumpAll();
      return done.load();
    }));
    EXPECT_TRUE(client.Join(10000));
    return answer;
  }

  std::size_t BoxesSaying(const std::string& text) const {
    std::size_t count = 0;
    for (const auto& box : boxes.Shown()) count += box.text == text ? 1 : 0;
    return count;
  }

  testsupport::TempConfigHome home;
  testsupport::RecordingMessageBoxes boxes;
  ui::ScriptedRenderer screen;
  shelltest::ScriptedCameras cameras;
  CRSServerDlg dlg;
};

// The start says so and opens the password dialog; cancelled, every phone is refused, the empty
// password too. A password set from the menu lets phones in at once, even when the damaged key
// keeps it from being stored (the save says so, once, and the record keeps it).
TEST_P(StoredPassword, NoPhoneGetsInUntilANewPasswordIsSet) {
  std::size_t boxesAtDialog = 0;
  screen.WhenModal(resources::IDD_SERVER_PASSWORD, [&](ui::ScriptedUser& u) {
    boxesAtDialog = boxes.Count();
    u.Click(resources::IDCANCEL);
  });
  ASSERT_TRUE(screen.Start(dlg));
  EXPECT_TRUE(screen.Unexpected().empty());
  ASSERT_EQ(boxesAtDialog, 1u);
  EXPECT_EQ(boxes.Shown()[0].text, kUnreadableBox);
  EXPECT_TRUE(dlg.Core().Settings()->ServerPasswordUnreadable);
  EXPECT_EQ(SignOn(""), Token("NOPWD"));
  EXPECT_EQ(SignOn("Old secret"), Token("NOPWD"));

  screen.WhenModal(resources::IDD_SERVER_PASSWORD, [](ui::ScriptedUser& u) {
    u.Type(kPassword, "New secret");
    u.Type(kVerify, "New secret");
    u.Click(resources::IDOK);
  });
  ASSERT_TRUE(screen.User(dlg).ChooseMenu(ID_SERVER_PASSWORD));
  const bool keyDamaged = GetParam() == KeyDamage::Truncated;
  EXPECT_EQ(BoxesSaying(kStoreError), keyDamaged ? 1u : 0u);
  EXPECT_EQ(dlg.Core().Settings()->ServerPassword, "New secret");
  EXPECT_EQ(SignOn(""), Token("NOPWD"));
  EXPECT_EQ(SignOn("New secret"), Token("PWDOK"));
  dlg.Cleanup();

  // What the next start reads: the new password where it could be stored, else unreadable still.
  ServerSettings next;
  IPCameraList cameras;
  ASSERT_TRUE(::LoadSettings(next, cameras, nullptr));
  EXPECT_EQ(next.ServerPasswordUnreadable, keyDamaged);
  EXPECT_EQ(next.ServerPassword, keyDamaged ? "" : "New secret");
}

INSTANTIATE_TEST_SUITE_P(Key, StoredPassword,
                         ::testing::Values(KeyDamage::Truncated, KeyDamage::Deleted),
                         [](const auto& info) {
                           return info.param == KeyDamage::Truncated ? "Truncated" : "Deleted";
                         });

// The first run's save fails on a damaged key: the store error is shown once and the password
// the user confirmed is the one phones need in this run.
TEST(FirstRunSaveFailure, IsReportedOnceAndThePasswordStaysInMemory) {
  testsupport::TempConfigHome home;
  testsupport::RecordingMessageBoxes boxes;
  std::string folder;
  ASSERT_TRUE(SUCCEEDED(platform::EnsureSettingsFolder(folder)));
  std::ofstream(platform::MachineKeyPath()) << "damaged";
  ui::ScriptedRenderer screen;
  screen.WhenModal(resources::IDD_SERVER_PASSWORD, [](ui::ScriptedUser& u) {
    u.Type(kPassword, "First secret");
    u.Type(kVerify, "First secret");
    u.Click(resources::IDOK);
  });
  screen.WhenModal(resources::IDD_ROUTER_INFO, [](ui::ScriptedUser& u) { u.Click(resources::IDOK); });
  screen.WhenModal(resources::IDD_ACCESS_SETTINGS, [](ui::ScriptedUser& u) { u.Click(resources::IDCANCEL); });
  shelltest::ScriptedCameras cameras;
  CRSServerDlg dlg;
  cameras.Use(dlg);
  ASSERT_TRUE(screen.Start(dlg));
  EXPECT_TRUE(screen.Unexpected().empty());
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, kStoreError);
  EXPECT_EQ(dlg.Core().Settings()->ServerPassword, "First secret");
  EXPECT_FALSE(dlg.Core().Settings()->ServerPasswordUnreadable);
  dlg.Cleanup();
}

// An IP camera's password that does not open is reported once, at the start, and its entry stays
// in the list; later saves keep its stored block.
TEST(IPCameraStoredPassword, IsReportedOnceAtTheStartAndTheEntryKept) {
  testsupport::TempConfigHome home;
  testsupport::RecordingMessageBoxes boxes;
  IPCameraList cameras;
  IPCameraSettings camera;
  camera.server = "porch.lan";
  camera.port = 8080;
  camera.password = "camera secret";
  cameras.AddIPCamera(camera);
  ASSERT_TRUE(::SaveSettings(shelltest::DirectModeSettings(), cameras));
  std::vector<std::uint8_t> block;
  {
    platform::RegistryKey key;
    ASSERT_TRUE(SUCCEEDED(key.Open(platform::kSettingsKeyPath)));
    block = key.QueryValue("IPCamPwd0")->data;
    block[30] ^= 0x40;
    key.SetBinary("IPCamPwd0", block);
    ASSERT_TRUE(SUCCEEDED(key.Close()));
  }
  ui::ScriptedRenderer screen;
  shelltest::ScriptedCameras localCameras;
  CRSServerDlg dlg;
  localCameras.Use(dlg);
  dlg.Core().Server().m_listenAddress = [] { return platform::kLoopbackAddress; };
  ASSERT_TRUE(screen.Start(dlg));
  EXPECT_TRUE(screen.Unexpected().empty());  // no password dialog: the server's opened
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text,
            "The stored password of these IP cameras could not be read: porch.lan.\n"
            "Enter it again in the IP camera list.\n");
  ASSERT_EQ(dlg.Core().IPCameras()->Count(), 1);
  EXPECT_EQ((*dlg.Core().IPCameras())[0].server, "porch.lan");
  EXPECT_TRUE((*dlg.Core().IPCameras())[0].PasswordUnreadable());

  dlg.Core().SaveSettings();
  dlg.ShowEvents();
  EXPECT_EQ(boxes.Count(), 1u);
  platform::RegistryKey key;
  ASSERT_TRUE(SUCCEEDED(key.Open(platform::kSettingsKeyPath)));
  EXPECT_EQ(key.QueryValue("IPCamPwd0")->data, block);
  dlg.Cleanup();
}

}  // namespace

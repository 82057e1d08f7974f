#include <gtest/gtest.h>

#include <string>

#include "capture/ip_cam_edit_dlg.h"
#include "capture/ip_cams_list_dlg.h"
#include "platform/registry.h"
#include "resources/resource_ids.h"
#include "shell/rs_server_dlg.h"
#include "tests/shell/direct_mode_store.h"
#include "tests/shell/scripted_cameras.h"
#include "tests/support/fake_camera.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/temp_config_home.h"
#include "ui/scripted_renderer.h"

namespace {

std::uint32_t StoredCameraCount() {
  platform::RegistryKey key;
  EXPECT_TRUE(SUCCEEDED(key.Open(platform::kSettingsKeyPath)));
  const auto count = key.QueryDword("NumIPCams");
  key.Close();
  return count.value_or(0);
}

// The main window on the scripted screen with a stored direct-mode configuration.
class IPCamerasMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shelltest::StoreDirectModeSettings(RecordingCameraSet(0)));
    dlg.Core().Server().m_listenAddress = [] { return platform::kLoopbackAddress; };
    cameras.Use(dlg);
    ASSERT_TRUE(screen.Start(dlg));
    AddCountedCamera();
  }
  // A camera whose closes the test counts.
  void AddCountedCamera() {
    auto camera = std::make_unique<testsupport::FakeCamera>();
    counts = camera->counts;
    ASSERT_TRUE(dlg.Core().Cameras().AddCamera(std::move(camera)));
  }
  void TearDown() override {
    EXPECT_TRUE(screen.Unexpected().empty()) << screen.Unexpected().front();
    dlg.Cleanup();
  }

  testsupport::TempConfigHome home;
  ui::ScriptedRenderer screen;
  testsupport::RecordingMessageBoxes boxes;
  shelltest::ScriptedCameras cameras;
  CRSServerDlg dlg;
  std::shared_ptr<testsupport::FakeCamera::Counts> counts;
};

TEST_F(IPCamerasMenu, AddIPCameraSavesTheSettingsAndRebuildsTheCameras) {
  screen.WhenModal(resources::IDD_IPCAM_EDIT, [](ui::ScriptedUser& edit) {
    edit.Type(resources::IDC_IPCAM_SERVER, "127.0.0.1");
    edit.Type(resources::IDC_IPCAM_PORT, "8081");
    edit.Click(resources::IDOK);
  });
  ASSERT_TRUE(screen.User(dlg).ChooseMenu(resources::ID_ADD_IP_CAMERA));
  ASSERT_EQ(dlg.Core().IPCameras()->Count(), 1);
  EXPECT_EQ((*dlg.Core().IPCameras())[0].server, "127.0.0.1");
  EXPECT_EQ((*dlg.Core().IPCameras())[0].port, 8081);
  EXPECT_EQ((*dlg.Core().IPCameras())[0].imageURL, kDefaultImageURL);
  EXPECT_EQ(StoredCameraCount(), 1u);
  EXPECT_EQ(counts->closes, 1);
  // The table is built anew from the list.
  EXPECT_EQ(cameras.connected, std::vector<std::string>{"127.0.0.1"});
  ASSERT_EQ(dlg.Core().Cameras().CameraCount(), 2);  // the IP camera, then the local one
  EXPECT_EQ(dlg.Core().Cameras().m_cameras[0]->m_name, "IP CAMERA #1");
  EXPECT_TRUE(dlg.Item(1102).IsEnabled());

  // Cancel changes nothing.
  screen.WhenModal(resources::IDD_IPCAM_EDIT, [](ui::ScriptedUser& edit) { edit.Click(resources::IDCANCEL); });
  ASSERT_TRUE(screen.User(dlg).ChooseMenu(resources::ID_ADD_IP_CAMERA));
  EXPECT_EQ(dlg.Core().IPCameras()->Count(), 1);
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(IPCamerasMenu, AddIPCameraToAFullListTellsTheUserAndChangesNothing) {
  IPCameraList full;
  for (int i = 0; i < kMaxIPCameras; ++i) full.AddIPCamera({"cam", 80, "", "", "", ""});
  dlg.Core().ReplaceIPCameras(full);
  screen.WhenModal(resources::IDD_IPCAM_EDIT, [](ui::ScriptedUser& edit) { edit.Click(resources::IDOK); });
  ASSERT_TRUE(screen.User(dlg).ChooseMenu(resources::ID_ADD_IP_CAMERA));
  EXPECT_EQ(dlg.Core().IPCameras()->Count(), kMaxIPCameras);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Maximum number of IP cameras exceeded.");
  EXPECT_EQ(StoredCameraCount(), 0u);
  EXPECT_EQ(counts->closes, 0);
}

TEST_F(IPCamerasMenu, TheListSavesEachChangeAndRebuildsTheCamerasWhenItCloses) {
  screen.WhenModal(resources::IDD_IPCAMS_LIST, [&](ui::ScriptedUser& list) {
    screen.WhenModal(resources::IDD_IPCAM_EDIT, [](ui::ScriptedUser& edit) {
      edit.Type(resources::IDC_IPCAM_SERVER, "porch");
      edit.Click(resources::IDOK);
    });
    list.Click(resources::IDC_IPCAM_ADD);
    EXPECT_EQ(StoredCameraCount(), 1u);
    list.Click(resources::IDOK);
  });
  ASSERT_TRUE(screen.User(dlg).ChooseMenu(resources::ID_IP_CAMERAS_LIST));
  EXPECT_EQ(dlg.Core().IPCameras()->Count(), 1);
  EXPECT_EQ(counts->closes, 1);
  EXPECT_EQ(cameras.connected, std::vector<std::string>{"porch"});

  // Closed by Escape, the rebuild comes all the same.
  AddCountedCamera();
  screen.WhenModal(resources::IDD_IPCAMS_LIST, [](ui::ScriptedUser& list) { list.PressEscape(); });
  ASSERT_TRUE(screen.User(dlg).ChooseMenu(resources::ID_IP_CAMERAS_LIST));
  EXPECT_EQ(counts->closes, 1);  // the second camera, closed by this rebuild
  EXPECT_EQ(cameras.connected, (std::vector<std::string>{"porch", "porch"}));
}

}  // namespace

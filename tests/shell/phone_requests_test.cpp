// The main window's handlers of the link threads' requests, reached as a link thread reaches
// them: a request posted to the window and handled by its message loop.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "link/link_messages.h"
#include "platform/registry.h"
#include "resources/resource_ids.h"
#include "shell/rs_server_dlg.h"
#include "tests/shell/scripted_cameras.h"
#include "tests/shell/direct_mode_store.h"
#include "tests/support/fake_camera.h"
#include "tests/support/temp_config_home.h"
#include "ui/scripted_renderer.h"

namespace {

class PhoneRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shelltest::StoreDirectModeSettings());
    dlg.Core().Server().m_listenAddress = [] { return platform::kLoopbackAddress; };
    cameras.Use(dlg);
  }

  void Open() {
    ASSERT_TRUE(screen.Start(dlg));
    link = dlg.Core().Server().m_links[0];
    ASSERT_TRUE(link);
  }

  // Cameras in index order, each picture one grey level: bright (motion against the black
  // reference of a first test) where `motion` says so, black otherwise.
  std::vector<testsupport::FakeCamera*> AddCameras(const std::vector<bool>& motion) {
    std::vector<testsupport::FakeCamera*> added;
    for (bool seen : motion) {
      auto camera = std::make_unique<testsupport::FakeCamera>(std::vector<int>{seen ? 0xFF : 0x00});
      added.push_back(camera.get());
      EXPECT_TRUE(dlg.Core().Cameras().AddCamera(std::move(camera)));
    }
    return added;
  }

  void Request(ui::UINT message) {
    ASSERT_TRUE(dlg.Core().PostLinkRequest(message, link));
    screen.PumpAll();
  }

  // The stored site name, which the test changes behind the program's back to see a save.
  static std::string StoredLocation() {
    platform::RegistryKey key;
    if (FAILED(key.Open(platform::kSettingsKeyPath))) return "<no store>";
    return key.QueryString("Location", 1024).value_or("<none>");
  }
  static void StoreLocationBehindTheProgram(const std::string& location) {
    platform::RegistryKey key;
    ASSERT_TRUE(SUCCEEDED(key.Open(platform::kSettingsKeyPath)));
    key.SetString("Location", location);
    ASSERT_TRUE(SUCCEEDED(key.Close()));
  }

  testsupport::TempConfigHome home;
  ui::ScriptedRenderer screen;
  shelltest::ScriptedCameras cameras;
  CRSServerDlg dlg;
  std::shared_ptr<PhoneLink> link;
};

struct MotionCase {
  const char* what;
  std::vector<bool> motion;  // per camera, in index order
  bool renewing;             // the standby's first check, which only renews the references
  int selected;              // the link's camera afterwards; it starts at 1
  bool alert;
};

TEST_F(PhoneRequests, AMotionCheckAsksEveryCameraAndTheHighestThatSawMotionWins) {
  const MotionCase cases[] = {
      {"no camera sees motion", {false, false, false, false}, false, 1, false},
      {"cameras 0 and 2 see motion", {true, false, true, false}, false, 2, true},
      {"the last camera alone", {false, false, false, true}, false, 3, true},
      {"camera 0 alone", {true, false, false, false}, false, 0, true},
      {"a renewing check reports nothing", {true, false, true, false}, true, 1, false},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dlg.Core().Cameras().DeleteCameras();
    const std::vector<testsupport::FakeCamera*> cameras = AddCameras(c.motion);
    link->stream.selectedCamera = 1;
    link->standby.alert = false;
    link->standby.renewingMotion = c.renewing;
    link->standby.motionChecked.Reset();
    Request(WM_MOTION_CHECK);
    EXPECT_TRUE(link->standby.motionChecked.IsSet());
    EXPECT_EQ(link->stream.selectedCamera, c.selected);
    EXPECT_EQ(link->standby.alert, c.alert);
    for (const testsupport::FakeCamera* camera : cameras) EXPECT_EQ(camera->counts->frames, 1);
  }
}

struct SwitchCase {
  ui::UINT message;
  int cameras;
  int selected;  // starting at 0
  bool saved;
};

TEST_F(PhoneRequests, CameraSwitchesSaveTheSettingsOnlyWhenThereAreCameras) {
  const SwitchCase cases[] = {
      {WM_NEXT_CAMERA, 0, 0, false},
      {WM_PREV_CAMERA, 0, 0, false},
      {WM_NEXT_CAMERA, 3, 1, true},
      {WM_PREV_CAMERA, 3, 2, true},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.message) + " with " + std::to_string(c.cameras) + " cameras");
    dlg.Core().Cameras().DeleteCameras();
    AddCameras(std::vector<bool>(static_cast<std::size_t>(c.cameras), false));
    link->stream.selectedCamera = 0;
    StoreLocationBehindTheProgram("changed outside");
    Request(c.message);
    EXPECT_EQ(link->stream.selectedCamera, c.selected);
    EXPECT_EQ(StoredLocation(), c.saved ? dlg.Core().Settings()->Location : "changed outside");
  }
}

}  // namespace

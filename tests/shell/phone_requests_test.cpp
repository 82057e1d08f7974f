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
#include "tests/support/temp_config_home.h"
#include "ui/scripted_renderer.h"

namespace {

// A camera whose every picture is one grey level, made each time a picture is taken: a bright
// one differs from the black reference of a first motion test, a black one does not.
class LevelCamera final : public CCaptureDevice {
 public:
  explicit LevelCamera(std::uint8_t level) {
    m_frames->SetOnDemand([this, level](FrameStore& store) {
      ++frames;
      std::shared_ptr<imaging::Picture> picture = imaging::Picture::Create(176, 144);
      std::fill(picture->Bits(), picture->Bits() + picture->ByteCount(), level);
      store.Publish(std::move(picture));
    });
  }
  ~LevelCamera() override { m_frames->SetOnDemand({}); }
  HRESULT Run(bool) override { return S_OK; }
  HRESULT SetFullScreen(bool) override { return S_OK; }
  void ToggleFullScreen() override {}
  std::unique_ptr<imaging::Picture> GetFrame(int width, int height) override {
    return FrameFromStore(width, height);
  }
  void Close() override {}

  int frames = 0;
};

class PhoneRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shelltest::StoreDirectModeSettings());
    dlg.m_phoneServer.m_listenAddress = [] { return platform::kLoopbackAddress; };
    cameras.Use(dlg);
  }

  void Open() {
    ASSERT_TRUE(screen.Start(dlg));
    link = dlg.m_phoneServer.m_links[0];
    ASSERT_TRUE(link);
  }

  // Cameras in index order, bright (motion at the first test) where `motion` says so.
  std::vector<LevelCamera*> AddCameras(const std::vector<bool>& motion) {
    std::vector<LevelCamera*> added;
    for (bool seen : motion) {
      auto camera = std::make_unique<LevelCamera>(seen ? 0xFF : 0x00);
      added.push_back(camera.get());
      EXPECT_TRUE(dlg.m_cameraTable.AddCamera(std::move(camera)));
    }
    return added;
  }

  void Request(ui::UINT message) {
    ASSERT_TRUE(dlg.m_phoneRequests.PostLinkRequest(message, link));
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
    dlg.m_cameraTable.DeleteCameras();
    const std::vector<LevelCamera*> cameras = AddCameras(c.motion);
    link->stream.selectedCamera = 1;
    link->standby.alert = false;
    link->standby.renewingMotion = c.renewing;
    link->standby.motionChecked.Reset();
    Request(WM_MOTION_CHECK);
    EXPECT_TRUE(link->standby.motionChecked.IsSet());
    EXPECT_EQ(link->stream.selectedCamera, c.selected);
    EXPECT_EQ(link->standby.alert, c.alert);
    for (const LevelCamera* camera : cameras) EXPECT_EQ(camera->frames, 1);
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
    dlg.m_cameraTable.DeleteCameras();
    AddCameras(std::vector<bool>(static_cast<std::size_t>(c.cameras), false));
    link->stream.selectedCamera = 0;
    StoreLocationBehindTheProgram("changed outside");
    Request(c.message);
    EXPECT_EQ(link->stream.selectedCamera, c.selected);
    EXPECT_EQ(StoredLocation(), c.saved ? dlg.m_settings.Location : "changed outside");
  }
}

}  // namespace

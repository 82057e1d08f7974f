#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "dvr/day_file.h"
#include "platform/clock.h"
#include "resources/resource_ids.h"
#include "shell/rs_server_dlg.h"
#include "shell/settings_store.h"
#include "tests/shell/direct_mode_store.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/replay_capture_device.h"
#include "tests/support/scripted_video_devices.h"
#include "tests/support/temp_config_home.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/wait_until.h"
#include "ui/scripted_renderer.h"

namespace {

// The main window with two replay cameras (uniform pictures), made by the start-up's camera
// table from two IP camera entries, and a recording folder of its own in the test's settings
// folder.
class MainWindowDvr : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = home.Path() + "/rec/";
    ServerSettings stored = shelltest::DirectModeSettings(RecordingCameraSet(0b000001));
    stored.RecordingPath = folder;
    stored.RecordOnStart = recordOnStart;
    ASSERT_TRUE(::SaveSettings(stored, shelltest::IPCamerasNamed({"replay-0", "replay-1"})));
    dlg.Core().Server().m_listenAddress = [] { return platform::kLoopbackAddress; };
    dlg.Core().m_clock = &clock;
    dlg.Core().m_devices = &noLocalCameras;
    dlg.Core().m_ipCameraFactory = [](const IPCameraSettings& entry, ui::Dialog*, int) {
      const int c = entry.server == "replay-1" ? 1 : 0;
      std::vector<std::unique_ptr<imaging::Picture>> pictures;
      for (int v : {40, 90, 140}) {
        auto p = imaging::Picture::Create(352, 288);
        std::fill(p->Bits(), p->Bits() + p->ByteCount(), static_cast<std::uint8_t>(v + c));
        pictures.push_back(std::move(p));
      }
      auto camera = std::make_unique<CReplayCaptureDevice>(std::move(pictures));
      camera->Run(true);
      return std::unique_ptr<CCaptureDevice>(std::move(camera));
    };
    ASSERT_TRUE(screen.Start(dlg));
    ASSERT_EQ(dlg.Core().Cameras().CameraCount(), 2);
  }
  std::string Today() { return dvr::RecordingFilePath(folder, clock.Local()); }

  bool recordOnStart = false;
  testsupport::TempConfigHome home;
  // The core's clock: the recorder's ticks and the times of its records.
  testsupport::VirtualClock clock;
  testsupport::RecordingMessageBoxes boxes;
  ui::ScriptedRenderer screen;
  ScriptedVideoDevices noLocalCameras;
  CRSServerDlg dlg;
  std::string folder;
  ui::ScriptedUser user = screen.User(dlg);
};

// Record makes the day file grow under RecordingPath, phones are told the truth, and Cleanup
// stops the run.
TEST_F(MainWindowDvr, RecordGrowsTheDayFileAndCleanupStopsIt) {
  EXPECT_EQ(dlg.IsDlgButtonChecked(1101), ui::BST_CHECKED);
  EXPECT_EQ(dlg.IsDlgButtonChecked(1102), ui::BST_UNCHECKED);
  EXPECT_FALSE(dlg.Core().IsCameraRecording(0));
  ASSERT_TRUE(user.Click(1024));
  EXPECT_EQ(dlg.GetDlgItemText(1024), "Stop");
  EXPECT_TRUE(dlg.Core().IsCameraRecording(0));
  EXPECT_FALSE(dlg.Core().IsCameraRecording(1));
  const auto before = std::filesystem::file_size(Today());
  for (int tick = 0; tick < 2; ++tick) ASSERT_TRUE(clock.AdvanceWaiting(10000));  // the default period
  EXPECT_GT(std::filesystem::file_size(Today()), before);
  dlg.Cleanup();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !clock.WakeTick(); }));  // its timer waits no more
  EXPECT_FALSE(dlg.Core().Recorder()->IsRecording());
  EXPECT_TRUE(boxes.Shown().empty());
}

// A phone's 'R' runs on its command thread: the core sets the camera's bit in the stored
// settings and starts a run there, and the window shows both once its thread runs; 'NR' takes
// the camera out again.
TEST_F(MainWindowDvr, PhoneRecordingRequestsAreCarriedOutAndShown) {
  std::thread([this] { dlg.Core().StartCameraRecording(1); }).join();
  EXPECT_TRUE(dlg.Core().IsCameraRecording(1));
  EXPECT_EQ(dlg.GetDlgItemText(1024), "Record");  // not shown yet
  screen.PumpAll();
  EXPECT_EQ(dlg.GetDlgItemText(1024), "Stop");
  EXPECT_EQ(dlg.IsDlgButtonChecked(1102), ui::BST_CHECKED);
  ServerSettings stored;
  IPCameraList cameras;
  ::LoadSettings(stored, cameras, [](ServerSettings&) { return true; });
  EXPECT_TRUE(stored.RecordingCams.test(1));
  std::thread([this] { dlg.Core().StopCameraRecording(1); }).join();
  EXPECT_FALSE(dlg.Core().IsCameraRecording(1));
  screen.PumpAll();
  EXPECT_EQ(dlg.IsDlgButtonChecked(1102), ui::BST_UNCHECKED);
  EXPECT_EQ(dlg.GetDlgItemText(1024), "Stop");
  EXPECT_TRUE(dlg.Core().IsCameraRecording(0));
}

// During playback a double click on a preview is refused with its message.
TEST_F(MainWindowDvr, FullScreenIsRefusedDuringPlayback) {
  ASSERT_TRUE(user.Click(1024));
  ASSERT_TRUE(clock.AdvanceWaiting(10000));
  ASSERT_TRUE(user.Click(1024));
  screen.WhenModal(resources::IDD_SELECT_RECORDING, [](ui::ScriptedUser& u) { u.Click(resources::IDOK); });
  ASSERT_TRUE(user.Click(1028));
  EXPECT_EQ(dlg.GetDlgItemText(1028), "Stop");
  ASSERT_TRUE(user.DoubleClick(1301));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Full screen view not available during playback.");
  EXPECT_FALSE(dlg.CameraCommands().FullScreen());
  screen.AdvanceMs(1000);
  EXPECT_TRUE(dlg.Item(1301).GetPicture().image != nullptr);
  EXPECT_TRUE(screen.Unexpected().empty());
}

// "DVR Settings" from the menu saves the new values in the store.
TEST_F(MainWindowDvr, DvrSettingsMenuSavesTheSettings) {
  screen.WhenModal(resources::IDD_RECORDING_SETTINGS, [](ui::ScriptedUser& u) {
    u.Type(1050, "1500");
    u.Click(resources::IDOK);
  });
  ASSERT_TRUE(user.ChooseMenu(32795));
  ServerSettings stored;
  IPCameraList cameras;
  ::LoadSettings(stored, cameras, [](ServerSettings&) { return true; });
  EXPECT_EQ(stored.RecordingFrameRate, 40);
  EXPECT_EQ(stored.RecordingPath, folder);
}

class MainWindowRecordOnStart : public MainWindowDvr {
 protected:
  MainWindowRecordOnStart() { recordOnStart = true; }
};

// The start-up starts the run itself; the Record button ends it as any run and leaves
// RecordOnStart and the cameras' boxes as they were.
TEST_F(MainWindowRecordOnStart, TheStartUpStartsARunAndRecordStopsItChangingNoSetting) {
  EXPECT_EQ(dlg.GetDlgItemText(1024), "Stop");
  EXPECT_FALSE(dlg.Item(1028).IsEnabled());
  EXPECT_TRUE(dlg.Core().IsCameraRecording(0));
  EXPECT_FALSE(dlg.Core().IsCameraRecording(1));
  const auto started = std::filesystem::file_size(Today());
  for (int tick = 0; tick < 2; ++tick) ASSERT_TRUE(clock.AdvanceWaiting(10000));
  EXPECT_GT(std::filesystem::file_size(Today()), started);

  ASSERT_TRUE(user.Click(1024));
  EXPECT_EQ(dlg.GetDlgItemText(1024), "Record");
  EXPECT_FALSE(dlg.Core().Recorder()->IsRecording());
  ServerSettings stored;
  IPCameraList cameras;
  ::LoadSettings(stored, cameras, [](ServerSettings&) { return true; });
  EXPECT_TRUE(stored.RecordOnStart);
  EXPECT_EQ(stored.RecordingCams, RecordingCameraSet(0b000001));
  EXPECT_TRUE(boxes.Shown().empty());
}

}  // namespace

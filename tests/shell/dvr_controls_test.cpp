// The main window's DVR controls on the scripted screen, with the real core behind them: two
// replay cameras of the recorded test frames, a recording folder of the test's own, and the
// core's virtual clock driving the recorder's ticks (the player's timer is the window's, on the
// screen's time).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "dvr/day_file.h"
#include "platform/registry.h"
#include "resources/bitmap.h"
#include "resources/resource_ids.h"
#include "shell/rs_server_dlg.h"
#include "tests/dvr/dvr_fixture.h"
#include "tests/imaging/test_pictures.h"
#include "tests/shell/direct_mode_store.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/replay_capture_device.h"
#include "tests/support/scripted_video_devices.h"
#include "tests/support/temp_config_home.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/wait_until.h"
#include "ui/scripted_renderer.h"
#include "ui/user_input.h"

namespace {

using dvrtest::FileBytes;
using dvrtest::Layout;
using dvrtest::ParseDayFile;

constexpr int kRecord = resources::IDC_RECORD;
constexpr int kPlay = resources::IDC_PLAY;
constexpr int kFaster = resources::IDC_FASTER;
constexpr int kSlower = resources::IDC_SLOWER;
constexpr int kTrackbar = resources::IDC_TRACKBAR;
// The recorder's period in these tests.
constexpr std::uint32_t kPeriodMs = 100;

class DvrControls : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VTEST();
    ServerSettings stored = shelltest::DirectModeSettings(RecordingCameraSet());
    stored.RecordingPath = folder.Folder();
    stored.RecordingFrameRate = kPeriodMs;
    ASSERT_TRUE(::SaveSettings(stored, shelltest::IPCamerasNamed({"replay-0", "replay-1"})));
    dlg.Core().Server().m_listenAddress = [] { return platform::kLoopbackAddress; };
    dlg.Core().m_clock = &clock;
    dlg.Core().m_devices = &noLocalCameras;
    dlg.Core().m_ipCameraFactory = [this](const IPCameraSettings& entry, ui::Dialog*, int) {
      const int c = entry.server == "replay-1" ? 1 : 0;
      std::vector<std::unique_ptr<imaging::Picture>> pictures;
      for (int i = 0; i < 3; ++i) pictures.push_back(testpictures::VtestFrame(1 + 40 * c + i, 352, 288));
      auto camera = std::make_unique<CReplayCaptureDevice>(std::move(pictures));
      camera->Run(true);
      cameras.push_back(camera.get());
      return std::unique_ptr<CCaptureDevice>(std::move(camera));
    };
    ASSERT_TRUE(screen.Start(dlg));
    ASSERT_EQ(cameras.size(), 2u);
  }
  void TearDown() override {
    dlg.Cleanup();
    EXPECT_TRUE(screen.Unexpected().empty()) << screen.Unexpected().front();
  }
  // `ticks` periods of the recorder, each once its timer waits, then what it reported shown.
  void Tick(int ticks) {
    for (int i = 0; i < ticks; ++i) ASSERT_TRUE(clock.AdvanceWaiting(kPeriodMs));
    screen.PumpAll();
  }
  // Button texts and enabled states, as "Record+ Play- Faster- Slower- Track-".
  std::string Buttons() {
    std::string text;
    for (int id : {kRecord, kPlay, kFaster, kSlower, kTrackbar}) {
      const ui::Control& c = dlg.Item(id);
      text += (id == kTrackbar ? std::string("Track") : c.GetText()) + (c.IsEnabled() ? "+ " : "- ");
    }
    text.pop_back();
    return text;
  }
  std::string Today() { return dvr::RecordingFilePath(folder.Folder(), clock.Local()); }
  std::string Recorded() { return Layout(ParseDayFile(FileBytes(Today()))); }
  char Lamp(int camera) {
    const auto image = dlg.Item(resources::IDC_RECORD_LAMP + camera).GetPicture().image;
    if (image == resources::LoadBitmap(resources::IDB_LAMP_RED)) return 'R';
    if (image == resources::LoadBitmap(resources::IDB_LAMP_GREEN)) return 'G';
    if (image == resources::LoadBitmap(resources::IDB_LAMP_GREY)) return '-';
    return '?';
  }
  // The settings as the store holds them.
  static ServerSettings Stored() {
    ServerSettings stored;
    IPCameraList cameras;
    ::LoadSettings(stored, cameras, [](ServerSettings&) { return true; });
    return stored;
  }
  // Plays today's file: the select-recording dialog answered with its first entry.
  void PressPlayAndChoose() {
    screen.WhenModal(resources::IDD_SELECT_RECORDING, [](ui::ScriptedUser& u) { u.Click(resources::IDOK); });
    ASSERT_TRUE(user.Click(kPlay));
  }

  testsupport::TempConfigHome home;
  testsupport::VirtualClock clock;
  testsupport::RecordingMessageBoxes boxes;
  dvrtest::TempFolder folder;
  ui::ScriptedRenderer screen;
  ScriptedVideoDevices noLocalCameras;
  std::vector<CReplayCaptureDevice*> cameras;
  CRSServerDlg dlg;
  ui::ScriptedUser user = screen.User(dlg);
};

const char* const kIdle = "Record+ Play+ Faster- Slower- Track-";
const char* const kRecording = "Stop+ Play- Faster- Slower- Track-";
const char* const kPlaying = "Record- Stop+ Faster+ Slower+ Track+";

// Record with no camera enabled: a run that creates the day file and writes nothing.
TEST_F(DvrControls, RecordWithoutCamerasCreatesAnEmptyFile) {
  EXPECT_EQ(Buttons(), kIdle);
  ASSERT_TRUE(user.Click(kRecord));
  EXPECT_EQ(Buttons(), kRecording);
  EXPECT_TRUE(dlg.Core().RecordingActive());
  Tick(5);
  EXPECT_TRUE(std::filesystem::exists(Today()));
  EXPECT_EQ(std::filesystem::file_size(Today()), 0u);
  ASSERT_TRUE(user.Click(kRecord));
  EXPECT_EQ(Buttons(), kIdle);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !clock.WakeTick(); }));  // no timer waits
}

// The boxes start from RecordingCams and only those of existing cameras are in use; a box
// while idle sets the bit and saves, nothing more.
TEST_F(DvrControls, EnableRecordingBoxesSetTheBitsAndSave) {
  EXPECT_EQ(dlg.IsDlgButtonChecked(1101), ui::BST_UNCHECKED);
  for (int box : {1101, 1102}) EXPECT_TRUE(dlg.Item(box).IsEnabled());
  for (int box : {1103, 1104}) EXPECT_FALSE(dlg.Item(box).IsEnabled());
  ASSERT_TRUE(user.Click(1102));
  EXPECT_TRUE(dlg.Core().Settings()->RecordingCams.test(1));
  EXPECT_TRUE(Stored().RecordingCams.test(1));
  EXPECT_EQ(Buttons(), kIdle);
  EXPECT_FALSE(std::filesystem::exists(Today()));
  ASSERT_TRUE(user.Click(1102));
  EXPECT_FALSE(Stored().RecordingCams.test(1));
}

// Recording lamps are red during a run; unchecking the last camera restarts the run with none,
// and Record still shows "Stop".
TEST_F(DvrControls, UncheckingTheLastCameraWhileRecordingKeepsStop) {
  ASSERT_TRUE(user.Click(1101));
  ASSERT_TRUE(user.Click(kRecord));
  EXPECT_EQ(Lamp(0), 'R');
  EXPECT_EQ(Lamp(1), '-');
  Tick(2);
  ASSERT_TRUE(user.Click(1101));
  EXPECT_EQ(Buttons(), kRecording);
  EXPECT_EQ(Lamp(0), '-');
  Tick(3);
  EXPECT_EQ(Recorded(), "S0 N0 N0");
  EXPECT_TRUE(dlg.Core().Recorder()->IsRecording());
  // Checking another restarts the run with fresh start records.
  ASSERT_TRUE(user.Click(1102));
  Tick(1);
  EXPECT_EQ(Recorded(), "S0 N0 N0 S1 N1");
}

// A failed start leaves the window idle, with the message.
TEST_F(DvrControls, FailedStartReturnsToIdle) {
  dlg.ChangeSettings([&](ServerSettings& s) { s.RecordingPath = Today() + "/"; });  // through a file
  std::filesystem::create_directories(folder.Folder());
  std::ofstream(Today()) << "x";
  ASSERT_TRUE(user.Click(kRecord));
  EXPECT_EQ(Buttons(), kIdle);
  EXPECT_FALSE(dlg.Core().RecordingActive());
  EXPECT_EQ(boxes.Count(), 1u);
}

// A write refused in the middle of a run, on the recorder's own thread: the message once, and
// the window idle.
TEST_F(DvrControls, WriteFailureReturnsToIdle) {
  ASSERT_TRUE(user.Click(1101));
  ASSERT_TRUE(user.Click(kRecord));
  {
    dvrtest::FileSizeLimit limit(std::filesystem::file_size(Today()) + 30000);
    const auto ended = [&] { return !dlg.Core().RecordingActive(); };
    for (int i = 0; i < 30 && !ended(); ++i) ASSERT_TRUE(clock.AdvanceWaiting(kPeriodMs, ended));
    EXPECT_TRUE(ended());
  }
  screen.PumpAll();
  EXPECT_EQ(Buttons(), kIdle);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "File error: " + Today());
  EXPECT_FALSE(dlg.Core().IsCameraRecording(0));
}

// A phone's requests from its command thread: a start while idle sets the bit and starts a run
// with every enabled camera; a repeat changes nothing; a stop leaves the run going without the
// camera. The window shows each once its thread runs.
TEST_F(DvrControls, PhoneRequestsStartAndStopRecordingACamera) {
  std::thread([&] { dlg.Core().StartCameraRecording(1); }).join();
  screen.PumpAll();
  EXPECT_TRUE(Stored().RecordingCams.test(1));
  EXPECT_EQ(dlg.IsDlgButtonChecked(1102), ui::BST_CHECKED);
  EXPECT_EQ(Buttons(), kRecording);
  EXPECT_TRUE(dlg.Core().IsCameraRecording(1));
  EXPECT_FALSE(dlg.Core().IsCameraRecording(0));
  // Neither a repeat nor a camera that does not exist changes anything: not even the store.
  platform::RegistryKey key;
  ASSERT_TRUE(SUCCEEDED(key.Open(platform::kSettingsKeyPath)));
  key.SetString("Location", "changed outside");
  ASSERT_TRUE(SUCCEEDED(key.Close()));
  for (int camera : {1, 2, 255}) dlg.Core().StartCameraRecording(camera);
  EXPECT_EQ(Stored().Location, "changed outside");
  Tick(1);
  EXPECT_EQ(Recorded(), "S1 N1");
  std::thread([&] { dlg.Core().StopCameraRecording(1); }).join();
  screen.PumpAll();
  EXPECT_FALSE(Stored().RecordingCams.test(1));
  EXPECT_EQ(Buttons(), kRecording);
  EXPECT_FALSE(dlg.Core().IsCameraRecording(1));
  EXPECT_EQ(dlg.IsDlgButtonChecked(1102), ui::BST_UNCHECKED);
}

// Play cancelled: buttons, trackbar and cameras as they were.
TEST_F(DvrControls, PlayCancelledLeavesEverythingAsItWas) {
  screen.WhenModal(resources::IDD_SELECT_RECORDING, [](ui::ScriptedUser& u) { u.Click(resources::IDCANCEL); });
  ASSERT_TRUE(user.Click(kPlay));
  EXPECT_EQ(Buttons(), kIdle);
  EXPECT_EQ(cameras[0]->m_state, kCameraRunning);
  EXPECT_EQ(dlg.Item(kTrackbar).GetPos(), 0);
  EXPECT_TRUE(boxes.Shown().empty());
}

// Playing: the cameras stop, the buttons change, lamps are green, the pictures reach the
// previews; the end of the file stops playback as the Stop button does.
TEST_F(DvrControls, PlaysAFileToItsEnd) {
  ASSERT_TRUE(user.Click(1101));
  ASSERT_TRUE(user.Click(1102));
  ASSERT_TRUE(user.Click(kRecord));
  Tick(3);
  ASSERT_TRUE(user.Click(kRecord));
  PressPlayAndChoose();
  EXPECT_EQ(Buttons(), kPlaying);
  EXPECT_EQ(cameras[0]->m_state, kCameraStopped);
  EXPECT_TRUE(dlg.Dvr().RefusesFullScreen());
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Full screen view not available during playback.");
  EXPECT_EQ(boxes.Shown()[0].icon, platform::MessageIcon::Warning);
  screen.AdvanceMs(1000);
  EXPECT_EQ(Lamp(0), 'G');
  EXPECT_EQ(Lamp(1), 'G');
  const ui::PictureContent shown = dlg.Item(1301).GetPicture();
  ASSERT_TRUE(shown.image);
  EXPECT_EQ(shown.image->width, 326);
  ASSERT_EQ(shown.texts.size(), 1u);
  EXPECT_EQ(shown.texts[0].rgb, 0xFFFF00u);
  ASSERT_TRUE(user.Click(kFaster));
  EXPECT_EQ(dlg.Dvr().Player().Period(), 500);
  ASSERT_TRUE(user.Click(kSlower));
  ASSERT_TRUE(user.Click(kSlower));
  EXPECT_EQ(dlg.Dvr().Player().Period(), 2000);
  screen.AdvanceMs(2000 * 4);
  EXPECT_EQ(Buttons(), kIdle);
  EXPECT_EQ(cameras[0]->m_state, kCameraRunning);
  EXPECT_EQ(Lamp(0), '-');
  EXPECT_FALSE(dlg.Dvr().RefusesFullScreen());
  EXPECT_EQ(boxes.Count(), 1u);
}

// The trackbar: dragging pauses, the release seeks; a keyboard move seeks where the thumb is.
TEST_F(DvrControls, TrackbarPausesAndSeeksOnRelease) {
  ASSERT_TRUE(user.Click(1101));
  ASSERT_TRUE(user.Click(kRecord));
  Tick(40);  // about 400 KB: a range of several positions
  ASSERT_TRUE(user.Click(kRecord));
  PressPlayAndChoose();
  ui::Control& trackbar = dlg.Item(kTrackbar);
  const int max = trackbar.GetRangeMax();
  ASSERT_GE(max, 3);
  EXPECT_EQ(max, static_cast<int>(std::filesystem::file_size(Today()) / 8192));
  CDVRPlayer& player = dlg.Dvr().Player();
  ASSERT_TRUE(ui::user::Scroll(dlg, kTrackbar, ui::TB_THUMBTRACK, 2));
  EXPECT_EQ(player.State(), CDVRPlayer::TimerState::Paused);
  ASSERT_TRUE(ui::user::Scroll(dlg, kTrackbar, ui::TB_THUMBPOSITION, 2));
  EXPECT_EQ(player.State(), CDVRPlayer::TimerState::Paused);
  ASSERT_TRUE(ui::user::Scroll(dlg, kTrackbar, ui::TB_ENDTRACK));
  EXPECT_EQ(player.State(), CDVRPlayer::TimerState::Running);
  std::int64_t tick = 0;
  ASSERT_TRUE(player.Index().TickAtOrAfter(2 * 8192, tick));
  EXPECT_EQ(player.Position(), tick);
  ASSERT_TRUE(user.ScrollStep(kTrackbar, ui::TB_LINEDOWN));  // line size is max / 10, at least 0
  EXPECT_GE(player.Position(), trackbar.GetPos() * 8192);
  ASSERT_TRUE(user.DragThumb(kTrackbar, 0));
  EXPECT_EQ(player.Position(), 0);
  ASSERT_TRUE(user.ScrollStep(kTrackbar, ui::TB_BOTTOM));
  EXPECT_GE(player.Position(), static_cast<std::int64_t>(max) * 8192);
}

// The file being recorded is not deleted under the recorder: the question, then the refusal
// (EBUSY), the row stays and recording goes on; after Stop every record plays. Once idle, the
// same file can be deleted.
TEST_F(DvrControls, DeletingTheFileBeingRecordedIsRefused) {
  ASSERT_TRUE(user.Click(1101));
  ASSERT_TRUE(user.Click(kRecord));
  Tick(3);
  const auto sizeBefore = std::filesystem::file_size(Today());
  const std::string date = dvr::RecordingDateText(std::filesystem::path(Today()).filename().string());
  const auto deleteToday = [&](bool refused) {
    screen.WhenModal(resources::IDD_RECORDED_FILES, [&, refused](ui::ScriptedUser& u) {
      ASSERT_TRUE(u.SelectRow(resources::IDC_FILE_LIST, 0));
      boxes.QueueAnswer(platform::IDYES);
      u.Click(resources::IDC_DELETE_FILE);
      EXPECT_EQ(u.Window().Item(resources::IDC_FILE_LIST).GetItemCount(), refused ? 1 : 0);
      u.Click(resources::IDOK);
    });
    ASSERT_TRUE(user.ChooseMenu(resources::ID_RECORDED_FILES));
  };
  deleteToday(true);
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Shown()[0].text, "Are you sure you want to delete the recording from: " + date + "?");
  EXPECT_EQ(boxes.Shown()[1].text, "Can not delete file " + date + ". Error: 16");
  EXPECT_EQ(boxes.Shown()[1].icon, platform::MessageIcon::Warning);
  EXPECT_EQ(Buttons(), kRecording);
  Tick(3);
  EXPECT_GT(std::filesystem::file_size(Today()), sizeBefore);
  ASSERT_TRUE(user.Click(kRecord));
  std::size_t rest = 1;
  const auto records = ParseDayFile(FileBytes(Today()), &rest);
  EXPECT_EQ(Layout(records), "S0 N0 N0 N0 N0 N0 N0");
  EXPECT_EQ(rest, 0u);
  PressPlayAndChoose();
  // Every record is reached: one camera, so a tick each, to the end of the file.
  EXPECT_EQ(dlg.Dvr().Player().Index().TickCount(), records.size());
  EXPECT_EQ(dlg.Dvr().Player().Index().End(), static_cast<std::int64_t>(std::filesystem::file_size(Today())));
  screen.AdvanceMs(1000 * static_cast<std::uint32_t>(records.size() + 1));
  EXPECT_EQ(Buttons(), kIdle);
  EXPECT_EQ(boxes.Count(), 2u);
  deleteToday(false);
  EXPECT_FALSE(std::filesystem::exists(Today()));
}

// A FIFO under the date typed into "Select recording": refused with the file's message at once,
// and the window back to idle.
TEST_F(DvrControls, FifoTypedIntoSelectRecordingIsRefusedAtOnce) {
  const std::string path = folder.Folder() + "01022003LOCAL.dat";
  dvrtest::FifoGuard fifo(path);
  ASSERT_TRUE(fifo.Made());
  screen.WhenModal(resources::IDD_SELECT_RECORDING, [](ui::ScriptedUser& u) {
    u.Type(resources::IDC_RECORDING_DATE, "01/02/2003");
    u.Click(resources::IDOK);
  });
  ASSERT_TRUE(user.Click(kPlay));
  EXPECT_FALSE(fifo.Finish()) << "playback waited in open()";
  EXPECT_EQ(Buttons(), kIdle);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "File error: " + path);
}

TEST_F(DvrControls, MenuCommandsChangeAndSaveTheSettings) {
  screen.WhenModal(resources::IDD_RECORDING_SETTINGS, [](ui::ScriptedUser& u) {
    u.Type(1050, "1400");
    u.Type(1034, "/elsewhere");
    u.Click(1401);
    u.Click(resources::IDOK);
  });
  ASSERT_TRUE(user.ChooseMenu(resources::ID_DVR_SETTINGS));
  EXPECT_EQ(Stored().RecordingFrameRate, 42);
  EXPECT_EQ(Stored().RecordingPath, "/elsewhere/");
  EXPECT_TRUE(Stored().RecordOnStart);
  screen.WhenModal(resources::IDD_RECORDED_FILES, [](ui::ScriptedUser& u) {
    u.Click(1054);
    u.Type(1034, "3");
    u.PressEscape();
  });
  ASSERT_TRUE(user.ChooseMenu(resources::ID_RECORDED_FILES));
  EXPECT_FALSE(Stored().QuotaEnabled);
  screen.WhenModal(resources::IDD_RECORDED_FILES, [](ui::ScriptedUser& u) {
    u.Click(1054);
    u.Type(1034, "3");
    u.Click(resources::IDOK);
  });
  ASSERT_TRUE(user.ChooseMenu(resources::ID_RECORDED_FILES));
  EXPECT_TRUE(Stored().QuotaEnabled);
  EXPECT_EQ(Stored().QuotaDays, 3);
  EXPECT_EQ(dlg.Core().Settings()->QuotaDays, 3);
}

}  // namespace

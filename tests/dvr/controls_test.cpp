#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <thread>

#include "capture/replay_capture_device.h"
#include "dvr/day_file.h"
#include "dvr/dvr_controls.h"
#include "dvr/recorded_files_dlg.h"
#include "dvr/select_recording_dlg.h"
#include "resources/bitmap.h"
#include "resources/resource_ids.h"
#include "tests/dvr/dvr_fixture.h"
#include "tests/imaging/test_pictures.h"

namespace {

using dvrtest::FileBytes;
using dvrtest::Layout;
using dvrtest::ParseDayFile;

class FakeHost : public dvr::DVRHost {
 public:
  explicit FakeHost(testsupport::VirtualClock& clock) : clock_(clock) {}
  dvr::DVRSettings RecordingSettings() const override { return settings; }
  std::bitset<dvr::kDvrCameras> RecordingCameras() const override { return settings.RecordingCams; }
  int CameraCount() const override { return static_cast<int>(cameras.size()); }
  std::unique_ptr<imaging::Picture> CameraFrame(int camera, int width, int height) override {
    return cameras.at(static_cast<std::size_t>(camera))->GetFrame(width, height);
  }
  void ChangeRecordingSettings(const std::function<void(dvr::DVRSettings&)>& change) override {
    change(settings);
    ++saves;
  }
  void RunCameras(bool on) override {
    runs.push_back(on);
    for (auto& c : cameras) c->Run(on);
  }
  platform::Clock& Clock() override { return clock_; }

  dvr::DVRSettings settings;
  std::vector<std::unique_ptr<CReplayCaptureDevice>> cameras;
  int saves = 0;
  std::vector<bool> runs;

 private:
  testsupport::VirtualClock& clock_;
};

class MainWindow : public ui::Dialog {
 public:
  explicit MainWindow(FakeHost& host) : Dialog(resources::IDD_MAIN_WINDOW), controls(*this, host) {
    controls.Register(Messages());
    Messages().OnMessage(ui::WM_TIMER, [this](ui::WPARAM id, ui::LPARAM) {
      controls.OnTimer(static_cast<ui::UINT>(id));
      return ui::LRESULT{0};
    });
  }
  CDVRControls controls;
};

constexpr int kRecord = CDVRControls::IDC_RECORD;
constexpr int kPlay = CDVRControls::IDC_PLAY;
constexpr int kFaster = CDVRControls::IDC_FASTER;
constexpr int kSlower = CDVRControls::IDC_SLOWER;
constexpr int kTrackbar = CDVRControls::IDC_TRACKBAR;

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VTEST();
    screen.OnTimeAdvance([this](std::uint32_t ms) { clock.AdvanceMs(ms); });
    host.settings.RecordingPath = folder.Folder();
    host.settings.RecordingCams.reset();
    host.settings.RecordingFrameRate = 100;
    for (int c = 0; c < CamerasAtStartUp(); ++c) AddCamera(1 + 40 * c);
    ASSERT_TRUE(screen.Start(window));
    window.controls.Create();
  }
  virtual int CamerasAtStartUp() const { return 2; }
  // A camera replaying three test frames from `firstFrame` on.
  void AddCamera(int firstFrame) {
    std::vector<std::unique_ptr<imaging::Picture>> pictures;
    for (int i = 0; i < 3; ++i) pictures.push_back(testpictures::VtestFrame(firstFrame + i, 352, 288));
    host.cameras.push_back(std::make_unique<CReplayCaptureDevice>(std::move(pictures)));
    host.cameras.back()->Run(true);
  }
  void TearDown() override {
    window.controls.Stop();
    EXPECT_TRUE(screen.Unexpected().empty()) << screen.Unexpected().front();
  }
  // Button texts and enabled states, as "Record+ Play- Faster- Slower- Track-".
  std::string Buttons() {
    std::string text;
    for (int id : {kRecord, kPlay, kFaster, kSlower, kTrackbar}) {
      const ui::Control& c = window.Item(id);
      text += (id == kTrackbar ? std::string("Track") : c.GetText()) + (c.IsEnabled() ? "+ " : "- ");
    }
    text.pop_back();
    return text;
  }
  std::string Today() { return dvr::RecordingFilePath(folder.Folder(), clock.Local()); }
  std::string Recorded() { return Layout(ParseDayFile(FileBytes(Today()))); }
  char Lamp(int camera) {
    const auto image = window.Item(CDVRControls::IDC_FIRST_LAMP + camera).GetPicture().image;
    if (image == resources::LoadBitmap(resources::IDB_LAMP_RED)) return 'R';
    if (image == resources::LoadBitmap(resources::IDB_LAMP_GREEN)) return 'G';
    if (image == resources::LoadBitmap(resources::IDB_LAMP_GREY)) return '-';
    return '?';
  }
  // Plays today's file: the select-recording dialog answered with its first entry.
  void PressPlayAndChoose() {
    screen.WhenModal(resources::IDD_SELECT_RECORDING, [](ui::ScriptedUser& u) { u.Click(resources::IDOK); });
    ASSERT_TRUE(user.Click(kPlay));
  }

  ui::ScriptedRenderer screen;
  testsupport::VirtualClock clock;
  testsupport::RecordingMessageBoxes boxes;
  dvrtest::TempFolder folder;
  FakeHost host{clock};
  MainWindow window{host};
  ui::ScriptedUser user = screen.User(window);
};

const char* const kIdle = "Record+ Play+ Faster- Slower- Track-";
const char* const kRecording = "Stop+ Play- Faster- Slower- Track-";
const char* const kPlaying = "Record- Stop+ Faster+ Slower+ Track+";

// Record with no camera enabled: a run that creates the day file and writes nothing.
TEST_F(ControlsTest, RecordWithoutCamerasCreatesAnEmptyFile) {
  EXPECT_EQ(Buttons(), kIdle);
  ASSERT_TRUE(user.Click(kRecord));
  EXPECT_EQ(Buttons(), kRecording);
  EXPECT_TRUE(window.controls.RecordingActive());
  screen.AdvanceMs(500);
  EXPECT_TRUE(std::filesystem::exists(Today()));
  EXPECT_EQ(std::filesystem::file_size(Today()), 0u);
  ASSERT_TRUE(user.Click(kRecord));
  EXPECT_EQ(Buttons(), kIdle);
  EXPECT_EQ(screen.TimerPeriod(window, 11), 0u);
}

// The boxes start from RecordingCams and only those of existing cameras are in use; a box
// while idle sets the bit and saves, nothing more.
TEST_F(ControlsTest, EnableRecordingBoxesSetTheBitsAndSave) {
  EXPECT_EQ(window.IsDlgButtonChecked(1101), ui::BST_UNCHECKED);
  ASSERT_TRUE(user.Click(1102));
  EXPECT_TRUE(host.settings.RecordingCams.test(1));
  EXPECT_EQ(host.saves, 1);
  EXPECT_EQ(Buttons(), kIdle);
  EXPECT_FALSE(std::filesystem::exists(Today()));
  ASSERT_TRUE(user.Click(1102));
  EXPECT_FALSE(host.settings.RecordingCams.test(1));
}

// Recording lamps are red during a run; unchecking the last camera restarts the run with none,
// and Record still shows "Stop".
TEST_F(ControlsTest, UncheckingTheLastCameraWhileRecordingKeepsStop) {
  ASSERT_TRUE(user.Click(1101));
  ASSERT_TRUE(user.Click(kRecord));
  EXPECT_EQ(Lamp(0), 'R');
  EXPECT_EQ(Lamp(1), '-');
  screen.AdvanceMs(200);
  ASSERT_TRUE(user.Click(1101));  // the two posted Record commands run with the pump
  EXPECT_EQ(Buttons(), kRecording);
  EXPECT_EQ(Lamp(0), '-');
  screen.AdvanceMs(300);
  EXPECT_EQ(Recorded(), "S0 N0 N0");
  EXPECT_TRUE(window.controls.Recorder()->IsRecording());
  // Checking it again restarts the run with fresh start records.
  ASSERT_TRUE(user.Click(1102));
  screen.AdvanceMs(100);
  EXPECT_EQ(Recorded(), "S0 N0 N0 S1 N1");
}

// A failed start returns the window to idle.
TEST_F(ControlsTest, FailedStartReturnsToIdle) {
  host.settings.RecordingPath = Today() + "/";  // through a file that is not a folder
  std::filesystem::create_directories(folder.Folder());
  std::ofstream(Today()) << "x";
  ASSERT_TRUE(user.Click(kRecord));
  EXPECT_EQ(Buttons(), kIdle);
  EXPECT_FALSE(window.controls.RecordingActive());
  EXPECT_EQ(boxes.Count(), 1u);
}

// A write refused in the middle of a run: the message once and the window idle.
TEST_F(ControlsTest, WriteFailureReturnsToIdle) {
  ASSERT_TRUE(user.Click(1101));
  ASSERT_TRUE(user.Click(kRecord));
  {
    dvrtest::FileSizeLimit limit(std::filesystem::file_size(Today()) + 30000);
    screen.AdvanceMs(3000);
  }
  EXPECT_EQ(Buttons(), kIdle);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "File error: " + Today());
  EXPECT_FALSE(window.controls.IsCameraRecording(0));
}

// A phone's requests from its command thread reach the window's thread: a start while idle
// sets the bit and starts a run with every enabled camera; a repeat changes nothing; a stop
// leaves the run going without the camera.
TEST_F(ControlsTest, PhoneRequestsStartAndStopRecordingACamera) {
  std::thread([&] { window.controls.StartCameraRecording(1); }).join();
  EXPECT_FALSE(host.settings.RecordingCams.test(1));  // not yet carried out
  screen.PumpAll();
  EXPECT_TRUE(host.settings.RecordingCams.test(1));
  EXPECT_EQ(window.IsDlgButtonChecked(1102), ui::BST_CHECKED);
  EXPECT_EQ(Buttons(), kRecording);
  EXPECT_TRUE(window.controls.IsCameraRecording(1));
  EXPECT_FALSE(window.controls.IsCameraRecording(0));
  const int saves = host.saves;
  window.controls.StartCameraRecording(1);
  window.controls.StartCameraRecording(2);  // no such camera
  window.controls.StartCameraRecording(255);
  screen.PumpAll();
  EXPECT_EQ(host.saves, saves);
  screen.AdvanceMs(100);
  EXPECT_EQ(Recorded(), "S1 N1");
  std::thread([&] { window.controls.StopCameraRecording(1); }).join();
  screen.PumpAll();
  EXPECT_FALSE(host.settings.RecordingCams.test(1));
  EXPECT_EQ(Buttons(), kRecording);
  EXPECT_FALSE(window.controls.IsCameraRecording(1));
  window.controls.StopCameraRecording(0);  // not recorded: nothing
  EXPECT_EQ(host.saves, saves + 1);
}

// Play cancelled: buttons, trackbar and cameras as they were.
TEST_F(ControlsTest, PlayCancelledLeavesEverythingAsItWas) {
  screen.WhenModal(resources::IDD_SELECT_RECORDING, [](ui::ScriptedUser& u) { u.Click(resources::IDCANCEL); });
  ASSERT_TRUE(user.Click(kPlay));
  EXPECT_EQ(Buttons(), kIdle);
  EXPECT_EQ(host.runs, (std::vector<bool>{false, true}));
  EXPECT_EQ(host.cameras[0]->m_state, kCameraRunning);
  EXPECT_EQ(window.Item(kTrackbar).GetPos(), 0);
  EXPECT_TRUE(boxes.Shown().empty());
}

// Playing: the cameras stop, the buttons change, lamps are green, the pictures reach the
// previews; the end of the file stops playback as the Stop button does.
TEST_F(ControlsTest, PlaysAFileToItsEnd) {
  ASSERT_TRUE(user.Click(1101));
  ASSERT_TRUE(user.Click(1102));
  ASSERT_TRUE(user.Click(kRecord));
  screen.AdvanceMs(300);
  ASSERT_TRUE(user.Click(kRecord));
  PressPlayAndChoose();
  EXPECT_EQ(Buttons(), kPlaying);
  EXPECT_EQ(host.cameras[0]->m_state, kCameraStopped);
  EXPECT_TRUE(window.controls.RefusesFullScreen());
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Full screen view not available during playback.");
  EXPECT_EQ(boxes.Shown()[0].icon, platform::MessageIcon::Warning);
  screen.AdvanceMs(1000);
  EXPECT_EQ(Lamp(0), 'G');
  EXPECT_EQ(Lamp(1), 'G');
  const ui::PictureContent shown = window.Item(1301).GetPicture();
  ASSERT_TRUE(shown.image);
  EXPECT_EQ(shown.image->width, 326);
  ASSERT_EQ(shown.texts.size(), 1u);
  EXPECT_EQ(shown.texts[0].rgb, 0xFFFF00u);
  ASSERT_TRUE(user.Click(kFaster));
  EXPECT_EQ(window.controls.Player()->Period(), 500);
  ASSERT_TRUE(user.Click(kSlower));
  ASSERT_TRUE(user.Click(kSlower));
  EXPECT_EQ(window.controls.Player()->Period(), 2000);
  screen.AdvanceMs(2000 * 4);
  EXPECT_EQ(Buttons(), kIdle);
  EXPECT_EQ(host.cameras[0]->m_state, kCameraRunning);
  EXPECT_EQ(Lamp(0), '-');
  EXPECT_FALSE(window.controls.RefusesFullScreen());
  EXPECT_EQ(boxes.Count(), 1u);
}

// The trackbar: dragging pauses, the release seeks; a keyboard move seeks where the thumb is.
TEST_F(ControlsTest, TrackbarPausesAndSeeksOnRelease) {
  ASSERT_TRUE(user.Click(1101));
  ASSERT_TRUE(user.Click(kRecord));
  screen.AdvanceMs(100 * 40);  // about 400 KB: a range of several positions
  ASSERT_TRUE(user.Click(kRecord));
  PressPlayAndChoose();
  ui::Control& trackbar = window.Item(kTrackbar);
  const int max = trackbar.GetRangeMax();
  ASSERT_GE(max, 3);
  EXPECT_EQ(max, static_cast<int>(std::filesystem::file_size(Today()) / 8192));
  CDVRPlayer& player = *window.controls.Player();
  ASSERT_TRUE(ui::user::Scroll(window, kTrackbar, ui::TB_THUMBTRACK, 2));
  EXPECT_EQ(player.State(), CDVRPlayer::TimerState::Paused);
  ASSERT_TRUE(ui::user::Scroll(window, kTrackbar, ui::TB_THUMBPOSITION, 2));
  EXPECT_EQ(player.State(), CDVRPlayer::TimerState::Paused);
  ASSERT_TRUE(ui::user::Scroll(window, kTrackbar, ui::TB_ENDTRACK));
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
TEST_F(ControlsTest, DeletingTheFileBeingRecordedIsRefused) {
  ASSERT_TRUE(user.Click(1101));
  ASSERT_TRUE(user.Click(kRecord));
  screen.AdvanceMs(300);
  const auto sizeBefore = std::filesystem::file_size(Today());
  const std::string date = dvr::RecordingDateText(std::filesystem::path(Today()).filename().string());
  const auto deleteToday = [&](bool refused) {
    screen.WhenModal(resources::IDD_RECORDED_FILES, [&, refused](ui::ScriptedUser& u) {
      ASSERT_TRUE(u.SelectRow(CRecordedFilesDlg::IDC_FILE_LIST, 0));
      boxes.QueueAnswer(platform::IDYES);
      u.Click(CRecordedFilesDlg::IDC_DELETE_FILE);
      EXPECT_EQ(u.Window().Item(CRecordedFilesDlg::IDC_FILE_LIST).GetItemCount(), refused ? 1 : 0);
      u.Click(resources::IDOK);
    });
    ASSERT_TRUE(user.ChooseMenu(CDVRControls::ID_RECORDED_FILES));
  };
  deleteToday(true);
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Shown()[0].text, "Are you sure you want to delete the recording from: " + date + "?");
  EXPECT_EQ(boxes.Shown()[1].text, "Can not delete file " + date + ". Error: 16");
  EXPECT_EQ(boxes.Shown()[1].icon, platform::MessageIcon::Warning);
  EXPECT_EQ(Buttons(), kRecording);
  screen.AdvanceMs(300);
  EXPECT_GT(std::filesystem::file_size(Today()), sizeBefore);
  ASSERT_TRUE(user.Click(kRecord));
  std::size_t rest = 1;
  const auto records = ParseDayFile(FileBytes(Today()), &rest);
  EXPECT_EQ(Layout(records), "S0 N0 N0 N0 N0 N0 N0");
  EXPECT_EQ(rest, 0u);
  PressPlayAndChoose();
  // Every record is reached: one camera, so a tick each, to the end of the file.
  EXPECT_EQ(window.controls.Player()->Index().TickCount(), records.size());
  EXPECT_EQ(window.controls.Player()->Index().End(), static_cast<std::int64_t>(std::filesystem::file_size(Today())));
  screen.AdvanceMs(1000 * static_cast<std::uint32_t>(records.size() + 1));
  EXPECT_EQ(Buttons(), kIdle);
  EXPECT_EQ(boxes.Count(), 2u);
  deleteToday(false);
  EXPECT_FALSE(std::filesystem::exists(Today()));
}

// A FIFO under the date typed into "Select recording": refused with the file's message at once,
// and the window back to idle.
TEST_F(ControlsTest, FifoTypedIntoSelectRecordingIsRefusedAtOnce) {
  const std::string path = folder.Folder() + "01022003LOCAL.dat";
  dvrtest::FifoGuard fifo(path);
  ASSERT_TRUE(fifo.Made());
  screen.WhenModal(resources::IDD_SELECT_RECORDING, [](ui::ScriptedUser& u) {
    u.Type(CSelectRecordingDlg::IDC_RECORDING_DATE, "01/02/2003");
    u.Click(resources::IDOK);
  });
  ASSERT_TRUE(user.Click(kPlay));
  EXPECT_FALSE(fifo.Finish()) << "playback waited in open()";
  EXPECT_EQ(Buttons(), kIdle);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "File error: " + path);
}

TEST_F(ControlsTest, MenuCommandsChangeAndSaveTheSettings) {
  screen.WhenModal(resources::IDD_RECORDING_SETTINGS, [](ui::ScriptedUser& u) {
    u.Type(1050, "1400");
    u.Type(1034, "/elsewhere");
    u.Click(1401);
    u.Click(resources::IDOK);
  });
  ASSERT_TRUE(user.ChooseMenu(CDVRControls::ID_DVR_SETTINGS));
  EXPECT_EQ(host.settings.RecordingFrameRate, 42);
  EXPECT_EQ(host.settings.RecordingPath, "/elsewhere/");
  EXPECT_TRUE(host.settings.RecordOnStart);
  EXPECT_EQ(host.saves, 1);
  screen.WhenModal(resources::IDD_RECORDED_FILES, [](ui::ScriptedUser& u) {
    u.Click(1054);
    u.Type(1034, "3");
    u.PressEscape();
  });
  ASSERT_TRUE(user.ChooseMenu(CDVRControls::ID_RECORDED_FILES));
  EXPECT_EQ(host.saves, 1);
  screen.WhenModal(resources::IDD_RECORDED_FILES, [](ui::ScriptedUser& u) {
    u.Click(1054);
    u.Type(1034, "3");
    u.Click(resources::IDOK);
  });
  ASSERT_TRUE(user.ChooseMenu(CDVRControls::ID_RECORDED_FILES));
  EXPECT_TRUE(host.settings.QuotaEnabled);
  EXPECT_EQ(host.settings.QuotaDays, 3);
  EXPECT_EQ(host.saves, 2);
}

// A first run: no camera when the window starts, one added later through the camera dialogs
// (the table rebuilt). Record then records it; a rebuild during a run restarts the run with a
// fresh start record for each camera of the new table.
class ControlsWithoutCamerasTest : public ControlsTest {
 protected:
  int CamerasAtStartUp() const override { return 0; }
};

TEST_F(ControlsWithoutCamerasTest, CamerasAddedLaterAreRecordedAndARebuildRestartsTheRun) {
  ASSERT_TRUE(user.Click(1101));
  window.controls.WhileCamerasChange([&] { AddCamera(1); });
  ASSERT_TRUE(user.Click(kRecord));
  EXPECT_EQ(Lamp(0), 'R');
  screen.AdvanceMs(200);
  EXPECT_EQ(Recorded(), "S0 N0 N0");
  // A rebuild puts another camera first; its stream begins anew, and the run goes on.
  bool sawRunStopped = false;
  window.controls.WhileCamerasChange([&] {
    sawRunStopped = !window.controls.Recorder()->IsRecording() && screen.TimerPeriod(window, 11) == 0;
    host.cameras.clear();
    AddCamera(60);
    AddCamera(1);
  });
  EXPECT_TRUE(sawRunStopped);
  EXPECT_EQ(Buttons(), kRecording);
  EXPECT_EQ(Lamp(0), 'R');
  screen.AdvanceMs(100);
  const auto records = ParseDayFile(FileBytes(Today()));
  EXPECT_EQ(Layout(records), "S0 N0 N0 S0 N0");
  EXPECT_NE(records[3].body, records[0].body);
  ASSERT_TRUE(user.Click(kRecord));
  EXPECT_EQ(Lamp(0), '-');
  // Idle, a rebuild starts nothing.
  window.controls.WhileCamerasChange([&] { AddCamera(80); });
  EXPECT_FALSE(window.controls.Recorder()->IsRecording());
  EXPECT_EQ(Buttons(), kIdle);
}

}  // namespace

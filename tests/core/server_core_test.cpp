// The server core on its own, with no window at all: a test observer, two fake network cameras
// without previews, a store of the test's own, and the core's virtual clock driving the
// recorder.
#include "core/server_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dvr/day_file.h"
#include "tests/core/recorded_events.h"
#include "tests/dvr/dvr_fixture.h"
#include "tests/shell/direct_mode_store.h"
#include "tests/support/fake_camera.h"
#include "tests/support/listening_port.h"
#include "tests/support/loopback_client.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/scripted_video_devices.h"
#include "tests/support/temp_config_home.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/wait_until.h"

namespace {

using testsupport::FakeCamera;
using testsupport::Token;

constexpr std::uint32_t kPeriodMs = 100;

class ServerCore : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerSettings stored = shelltest::DirectModeSettings(RecordingCameraSet());
    stored.RecordingPath = home.Path() + "/rec/";
    stored.RecordingFrameRate = kPeriodMs;
    ASSERT_TRUE(::SaveSettings(stored, shelltest::IPCamerasNamed({"cam-0", "cam-1"})));
    core.m_clock = &clock;
    core.m_devices = &noLocalDevices;
    core.m_ipCameraFactory = [this](const IPCameraSettings& settings, ui::Dialog* window, int) {
      EXPECT_EQ(window, nullptr);
      auto camera = std::make_unique<FakeCamera>(levels[settings.server == "cam-1" ? 1 : 0]);
      camera->Run(true);
      cameras.push_back(camera.get());
      return std::unique_ptr<CCaptureDevice>(std::move(camera));
    };
    core.Server().m_listenAddress = [] { return platform::kLoopbackAddress; };
  }

  void Start() {
    ASSERT_TRUE(core.LoadSettings({}));
    core.Start();
    ASSERT_EQ(cameras.size(), 2u);
  }
  std::string Today() { return dvr::RecordingFilePath(core.Settings()->RecordingPath, clock.Local()); }
  std::string Recorded() { return dvrtest::Layout(dvrtest::ParseDayFile(dvrtest::FileBytes(Today()))); }
  bool Has(const std::string& line) const {
    const auto lines = events.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  testsupport::TempConfigHome home;
  testsupport::VirtualClock clock;
  // Nothing may reach it: every message goes to the observer.
  testsupport::RecordingMessageBoxes boxes;
  coretest::RecordedEvents events;
  ScriptedVideoDevices noLocalDevices;
  // The grey levels of each camera's pictures, one a picture.
  std::vector<int> levels[2] = {{40}, {90}};
  std::vector<FakeCamera*> cameras;
  CServerCore core{events};
};

TEST_F(ServerCore, StartsServesAndStopsWithoutAWindow) {
  Start();
  EXPECT_TRUE(Has("cameras 2 (none listed)"));
  EXPECT_TRUE(Has("lamp 1008 Grey"));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Has("lamp 1009 Green"); }));
  core.StopServer();
  const auto lamps = events.Lines("lamp");
  ASSERT_GE(lamps.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(lamps.end() - 2, lamps.end()),
            (std::vector<std::string>{"lamp 1008 Red", "lamp 1009 Grey"}));
  EXPECT_EQ(boxes.Count(), 0u);
}

// A phone in standby is woken by motion: the core runs the checks on the standby thread, with
// no window to ask.
TEST_F(ServerCore, MotionWakesAPhoneInStandby) {
  levels[1] = {0, 0, 0, 255};  // the renewing check, two quiet ones, then motion
  Start();
  const std::uint16_t streamPort = testsupport::WaitForListeningPort(core.Server().m_listenStream);
  const std::uint16_t commandPort = testsupport::WaitForListeningPort(core.Server().m_listenCmd);
  testsupport::LoopbackClient command;
  testsupport::LoopbackClient stream;
  const std::string streamReady = Token("RSSRDY") + "\x01" + Token("My Server");
  ASSERT_TRUE(command.Connect(commandPort) && command.SendIdentification(shelltest::kAllowedPhone));
  ASSERT_EQ(command.ReadExactly(Token("CMDRDY").size()), Token("CMDRDY"));
  ASSERT_TRUE(command.SendToken(""));
  ASSERT_EQ(command.ReadExactly(Token("PWDOK").size()), Token("PWDOK"));
  ASSERT_TRUE(stream.Connect(streamPort) && stream.SendIdentification(shelltest::kAllowedPhone));
  ASSERT_EQ(stream.ReadExactly(streamReady.size()), streamReady);
  ASSERT_TRUE(stream.SendToken(""));
  ASSERT_EQ(stream.ReadExactly(Token("PWDOK").size()), Token("PWDOK"));
  ASSERT_TRUE(command.SendToken("STANDBY"));
  ASSERT_EQ(command.ReadExactly(Token("SERSBY").size()), Token("SERSBY"));
  EXPECT_EQ(command.ReadExactly(Token("MOTION").size()), Token("MOTION"));
  EXPECT_EQ(core.Server().m_links[0]->stream.selectedCamera, 1);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return Has("lamp 1200 Grey"); }));
  EXPECT_GE(cameras[0]->counts->frames, 4);  // every camera is checked each time
}

TEST_F(ServerCore, RecordsOnTheTimerOfItsOwnThread) {
  Start();
  core.SetRecordingCamera(0, true);
  ASSERT_TRUE(core.StartRecording());
  EXPECT_TRUE(Has("recording on"));
  EXPECT_TRUE(Has("record lamp 0 on"));
  for (int tick = 0; tick < 2; ++tick) ASSERT_TRUE(clock.AdvanceWaiting(kPeriodMs));
  EXPECT_EQ(Recorded(), "S0 N0 N0");
  core.StopRecording();
  EXPECT_EQ(events.Lines().back(), "recording off");
  EXPECT_TRUE(Has("record lamp 0 off"));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !clock.WakeTick(); }));
  EXPECT_EQ(Recorded(), "S0 N0 N0");
}

// RecordOnStart: the start begins a run of the enabled cameras, with nobody to press Record.
TEST_F(ServerCore, RecordOnStartRecordsFromTheStart) {
  ServerSettings stored;
  IPCameraList list;
  ASSERT_TRUE(::LoadSettings(stored, list, {}));
  stored.RecordOnStart = true;
  stored.RecordingCams.set(1);
  ASSERT_TRUE(::SaveSettings(stored, list));
  Start();
  EXPECT_TRUE(core.RecordingActive());
  EXPECT_TRUE(core.IsCameraRecording(1));
  ASSERT_TRUE(clock.AdvanceWaiting(kPeriodMs));
  EXPECT_EQ(Recorded(), "S1 N1");
}

// The recorder's messages come from its own thread: each is reported, and the thread goes on
// at once. So does a message raised on any other thread.
TEST_F(ServerCore, MessagesAreReportedAndNobodyWaitsForThem) {
  Start();
  // A quality the encoder refuses (the dialogs never let it in): every encode fails.
  core.ChangeSettings([](ServerSettings& s) { s.RecordingQuality = 200; });
  core.SetRecordingCamera(0, true);
  ASSERT_TRUE(core.StartRecording());
  for (int tick = 0; tick < 2; ++tick) ASSERT_TRUE(clock.AdvanceWaiting(kPeriodMs));
  std::thread([] { ServerMessageBox("From a thread of %s", "its own"); }).join();
  const std::string converting = "message Error converting frame.";
  const std::string failed = "message RECORDER: Error encoding first frame; camera 0";
  EXPECT_EQ(events.Lines("message"), (std::vector<std::string>{converting, failed, converting, failed, converting,
                                                               failed, "message From a thread of its own"}));
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_TRUE(core.RecordingActive());
}

// A port another program holds is reported to the observer once, with the system's reason,
// while the listener keeps trying; the Listening lamp waits for both ports.
TEST_F(ServerCore, APortThatCannotBeOpenedIsReportedOnceAndItsLampStaysGrey) {
  testsupport::LoopbackListener holder;
  const std::uint16_t port = holder.Listen(platform::kLoopbackAddress);
  ASSERT_NE(port, 0);
  ServerSettings stored;
  IPCameraList ipCameras;
  ASSERT_TRUE(::LoadSettings(stored, ipCameras, nullptr));
  stored.ServerCmdPort = port;
  ASSERT_TRUE(::SaveSettings(stored, ipCameras));
  Start();
  const std::string message = "message Can not listen on port " + std::to_string(port) + ": Address already in use";
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Has(message); }));
  for (int retry = 0; retry < 3; ++retry) ASSERT_TRUE(clock.AdvanceWaiting(200));
  EXPECT_EQ(events.Lines("message"), (std::vector<std::string>{message}));
  EXPECT_FALSE(Has("lamp 1009 Green"));
  EXPECT_EQ(boxes.Count(), 0u);
  core.StopServer();
}

// Phones' recording requests from many command threads at once: each camera's bit is set (and
// stored) once, one run records them both; stops take one camera out and leave the run going.
TEST_F(ServerCore, RecordingRequestsOfManyPhonesAtOnce) {
  Start();
  const auto fromThreads = [&](void (CServerCore::*request)(int), std::vector<int> cameras) {
    std::vector<std::thread> threads;
    for (int camera : cameras) threads.emplace_back([&, camera] { (core.*request)(camera); });
    for (auto& thread : threads) thread.join();
  };
  fromThreads(&CServerCore::StartCameraRecording, {0, 1, 0, 1, 0, 1});
  EXPECT_TRUE(core.IsCameraRecording(0));
  EXPECT_TRUE(core.IsCameraRecording(1));
  EXPECT_EQ(events.Lines("recording on").size(), 2u);  // the run, and its restart with camera 1
  ServerSettings stored;
  IPCameraList list;
  ::LoadSettings(stored, list, {});
  EXPECT_EQ(stored.RecordingCams, RecordingCameraSet(0b11));
  fromThreads(&CServerCore::StopCameraRecording, {0, 0, 0});
  EXPECT_FALSE(core.IsCameraRecording(0));
  EXPECT_TRUE(core.IsCameraRecording(1));
  EXPECT_TRUE(core.RecordingActive());
  ASSERT_TRUE(clock.AdvanceWaiting(kPeriodMs));
  const std::string recorded = Recorded();
  EXPECT_EQ(recorded.substr(recorded.size() - 6), " S1 N1") << recorded;  // the run without camera 0
}

// A first run: no camera when the core starts, one added later (the table rebuilt). A run then
// records it; a rebuild during a run restarts the run with a fresh start record for each camera
// of the new table; idle, a rebuild starts nothing.
TEST_F(ServerCore, CamerasAddedLaterAreRecordedAndARebuildRestartsTheRun) {
  ASSERT_TRUE(core.LoadSettings({}));
  core.ReplaceIPCameras(IPCameraList());
  core.Start();
  EXPECT_EQ(core.CameraCount(), 0);
  core.SetRecordingCamera(0, true);
  core.ReplaceIPCameras(shelltest::IPCamerasNamed({"cam-0"}));
  core.RebuildCameras();
  ASSERT_TRUE(core.StartRecording());
  for (int tick = 0; tick < 2; ++tick) ASSERT_TRUE(clock.AdvanceWaiting(kPeriodMs));
  EXPECT_EQ(Recorded(), "S0 N0 N0");
  // Another camera comes first: its stream begins anew, and the run goes on.
  core.ReplaceIPCameras(shelltest::IPCamerasNamed({"cam-1", "cam-0"}));
  core.RebuildCameras();
  EXPECT_TRUE(core.RecordingActive());
  ASSERT_TRUE(clock.AdvanceWaiting(kPeriodMs));
  const auto records = dvrtest::ParseDayFile(dvrtest::FileBytes(Today()));
  EXPECT_EQ(dvrtest::Layout(records), "S0 N0 N0 S0 N0");
  EXPECT_NE(records[3].body, records[0].body);
  core.StopRecording();
  core.ReplaceIPCameras(shelltest::IPCamerasNamed({"cam-0"}));
  core.RebuildCameras();
  EXPECT_FALSE(core.Recorder()->IsRecording());
  EXPECT_FALSE(core.RecordingActive());
}

// A record in use never changes: readers on other threads see each change whole, and changes
// made at once are applied one after the other, none lost.
TEST_F(ServerCore, SettingsAreSwappedWhole) {
  ASSERT_TRUE(core.LoadSettings({}));
  const int days = core.Settings()->QuotaDays;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done) {
        const std::shared_ptr<const ServerSettings> s = core.Settings();
        if (s->Location != std::to_string(s->QuotaDays) && s->QuotaDays != days) ++torn;
      }
    });
  }
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w) {
    writers.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        core.ChangeSettings([](ServerSettings& s) {
          ++s.QuotaDays;
          s.Location = std::to_string(s.QuotaDays);
        });
      }
    });
  }
  for (auto& writer : writers) writer.join();
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(core.Settings()->QuotaDays, days + 50);
  EXPECT_EQ(events.Lines("settings").size(), 51u);  // the load and each change
}

TEST_F(ServerCore, ANewMotionSensitivityReachesEveryCamera) {
  Start();
  core.ChangeSettings([](ServerSettings& s) { s.MotionDetectionSensibility = 77; });
  for (int i = 0; i < 2; ++i) {
    core.Cameras().WithCamera(i, [](CCaptureDevice& camera) { EXPECT_EQ(camera.m_motionSensitivity, 77); });
  }
}

}  // namespace

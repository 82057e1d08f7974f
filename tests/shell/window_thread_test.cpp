// The window's thread never waits on a camera: with a camera that hangs (it has no picture, and a
// call for one blocks until the test lets it go), the window goes on serving its queue while a
// phone streams from that camera, the recorder records it and motion checks look at it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/support/replay_capture_device.h"
#include "tests/support/scripted_video_devices.h"
#include "dvr/day_file.h"
#include "link/link_messages.h"
#include "shell/rs_server_dlg.h"
#include "shell/settings_store.h"
#include "tests/shell/direct_mode_store.h"
#include "tests/support/listening_port.h"
#include "tests/support/loopback_client.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/temp_config_home.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/wait_until.h"
#include "ui/scripted_renderer.h"

namespace {

using testsupport::Token;

// A camera that never answers until it is let go: its store gets no picture, and GetFrame waits.
class HangingCamera final : public CCaptureDevice {
 public:
  explicit HangingCamera(const platform::ManualResetEvent& released) : released_(released) {}
  HRESULT Run(bool) override { return S_OK; }
  HRESULT SetFullScreen(bool) override { return S_OK; }
  void ToggleFullScreen() override {}
  std::unique_ptr<imaging::Picture> GetFrame(int width, int height) override {
    released_.Wait();
    return FrameFromStore(width, height);
  }
  void Close() override {}

 private:
  const platform::ManualResetEvent& released_;
};

// Lets the hanging camera go once the test is done, or after a time-out when the window's thread
// is stuck on it (then Fired).
class Watchdog {
 public:
  explicit Watchdog(platform::ManualResetEvent& release)
      : thread_([this, &release] {
          if (!done_.Wait(30000)) fired_ = true;
          release.Set();
        }) {}
  ~Watchdog() { Finish(); }
  void Finish() {
    done_.Set();
    if (thread_.joinable()) thread_.join();
  }
  bool Fired() const { return fired_; }

 private:
  platform::ManualResetEvent done_;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

std::unique_ptr<CCaptureDevice> GoodCamera() {
  std::vector<std::unique_ptr<imaging::Picture>> pictures;
  for (std::uint8_t level : {40, 200}) {
    auto picture = imaging::Picture::Create(352, 288);
    std::fill(picture->Bits(), picture->Bits() + picture->ByteCount(), level);
    pictures.push_back(std::move(picture));
  }
  auto camera = std::make_unique<CReplayCaptureDevice>(std::move(pictures));
  camera->Run(true);
  return camera;
}

TEST(WindowThread, StaysFreeWhileACameraHangs) {
  testsupport::TempConfigHome home;
  testsupport::RecordingMessageBoxes boxes;
  const std::string folder = home.Path() + "/rec/";
  ServerSettings stored = shelltest::DirectModeSettings(RecordingCameraSet(0b11));
  stored.RecordingPath = folder;
  stored.Location = "Site";
  IPCameraList list;
  for (const char* server : {"good", "hanging"}) {
    IPCameraSettings entry;
    entry.server = server;
    list.AddIPCamera(entry);
  }
  ASSERT_TRUE(::SaveSettings(stored, list));

  platform::ManualResetEvent released;
  Watchdog watchdog(released);

  ui::ScriptedRenderer screen;
  ScriptedVideoDevices noLocalCameras;
  {
    CRSServerDlg dlg;
    // The core's clock, which the test moves on: the recorder's ticks and the phone's pace.
    testsupport::VirtualClock clock;
    dlg.Core().m_clock = &clock;
    dlg.Core().Server().m_listenAddress = [] { return platform::kLoopbackAddress; };
    dlg.Core().m_devices = &noLocalCameras;
    dlg.Core().m_ipCameraFactory = [&](const IPCameraSettings& entry, ui::Dialog*, int) {
      return entry.server == "good" ? GoodCamera() : std::make_unique<HangingCamera>(released);
    };
    ASSERT_TRUE(screen.Start(dlg));
    ASSERT_EQ(dlg.Core().Cameras().CameraCount(), 2);
    const std::shared_ptr<PhoneLink> link = dlg.Core().Server().m_links[0];

    // A phone on a thread of its own (its link's lamps go through the window's queue), streaming
    // the good camera until the window switches it to the hanging one.
    const std::uint16_t streamPort = testsupport::WaitForListeningPort(dlg.Core().Server().m_listenStream);
    const std::uint16_t commandPort = testsupport::WaitForListeningPort(dlg.Core().Server().m_listenCmd);
    testsupport::LoopbackClient command;
    testsupport::LoopbackClient stream;
    std::atomic<bool> streaming{false};
    std::atomic<bool> phoneDone{false};
    std::thread phone([&] {
      const std::string streamReady = Token("RSSRDY") + "\x01" + Token("Site");
      const std::uint8_t params[6] = {22, 18, 20, 80, 4, 0};
      streaming = command.Connect(commandPort) && command.SendIdentification(shelltest::kAllowedPhone) &&
                  command.ReadExactly(Token("CMDRDY").size()) == Token("CMDRDY") && command.SendToken("") &&
                  command.ReadExactly(Token("PWDOK").size()) == Token("PWDOK") && stream.Connect(streamPort) &&
                  stream.SendIdentification(shelltest::kAllowedPhone) &&
                  stream.ReadExactly(streamReady.size()) == streamReady && stream.SendToken("") &&
                  stream.ReadExactly(Token("PWDOK").size()) == Token("PWDOK") &&
                  stream.SendRaw(std::string(reinterpret_cast<const char*>(params), 6)) &&
                  stream.SendToken("SENDREFFR") && stream.SendToken("SENDFRAME");
      phoneDone = true;
    });
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      screen.PumpAll();
      return phoneDone.load();
    }));
    phone.join();
    ASSERT_TRUE(streaming);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
      screen.PumpAll();
      return link->pace.streaming.load();
    }));

    // The phone is moved to the hanging camera, both cameras are recorded and checked for motion
    // (checks that only renew the references, so the phone stays where it is), tick after tick,
    // while the camera still hangs.
    ASSERT_TRUE(dlg.Core().PostLinkRequest(WM_NEXT_CAMERA, link));
    screen.PumpAll();
    ASSERT_EQ(link->stream.selectedCamera, 1);
    link->standby.renewingMotion = true;
    ui::ScriptedUser user = screen.User(dlg);
    ASSERT_TRUE(user.Click(1024));
    ASSERT_TRUE(dlg.Core().Recorder()->IsRecording());
    const auto period = static_cast<std::uint32_t>(dlg.Core().Recorder()->Period());
    const std::string today = dvr::RecordingFilePath(folder, clock.Local());
    for (int tick = 0; tick < 5; ++tick) {
      link->standby.motionChecked.Reset();
      ASSERT_TRUE(dlg.Core().PostLinkRequest(WM_MOTION_CHECK, link));
      EXPECT_TRUE(link->standby.motionChecked.IsSet()) << tick;
      const auto before = std::filesystem::file_size(today);
      clock.AdvanceMs(period);
      EXPECT_TRUE(testsupport::WaitUntil([&] {
        screen.PumpAll();
        return std::filesystem::file_size(today) > before;
      })) << tick;
    }
    // The phone is sent frames of the hanging camera (NO VIDEO, as it has none) while the window
    // goes on serving its queue; its pace is measured on the same clock.
    const std::uint32_t sent = link->pace.sendCounter;
    EXPECT_TRUE(testsupport::WaitUntil([&] {
      clock.AdvanceMs(100);
      screen.PumpAll();
      return link->pace.sendCounter >= sent + 3;
    }));
    EXPECT_FALSE(released.IsSet()) << "the window's thread waited for the hanging camera";
    ASSERT_TRUE(user.Click(1024));
    EXPECT_GT(std::filesystem::file_size(today), 0u);
    watchdog.Finish();
    dlg.StopServer();
  }
  EXPECT_FALSE(watchdog.Fired());
}

}  // namespace

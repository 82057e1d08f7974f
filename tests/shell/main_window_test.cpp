#include <gtest/gtest.h>

#include <filesystem>
#include <linux/videodev2.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "capture/ds_capture_device.h"
#include "capture/ip_capture_device.h"
#include "platform/threading.h"
#include "resources/colours.h"
#include "resources/resource_ids.h"
#include "shell/dialogs/server_password_dlg.h"
#include "shell/rs_server_dlg.h"
#include "shell/settings_store.h"
#include "tests/shell/config_page_server.h"
#include "tests/shell/direct_mode_store.h"
#include "tests/support/fake_camera.h"
#include "tests/support/listening_port.h"
#include "tests/support/loopback_client.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/replay_capture_device.h"
#include "tests/support/scripted_video_devices.h"
#include "tests/support/temp_config_home.h"
#include "tests/support/wait_until.h"
#include "tests/tools/ipcam/running_camera.h"
#include "ui/scripted_renderer.h"

namespace {

using testsupport::Token;

// The main window on the scripted screen, with a stored direct-mode configuration: one phone,
// ports the system chooses, listeners on loopback.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(shelltest::StoreDirectModeSettings(RecordingCameraSet(0b000101)));
    dlg.Core().Server().m_listenAddress = [] { return platform::kLoopbackAddress; };
    dlg.Core().m_devices = &devices;
  }

  void Open() { ASSERT_TRUE(screen.Start(dlg)); }

  void AddFullScreenCameras(int count) {
    for (int i = 0; i < count; ++i) {
      auto camera = std::make_unique<testsupport::FakeCamera>();
      counts.push_back(camera->counts);
      ASSERT_TRUE(dlg.Core().Cameras().AddCamera(std::move(camera)));
    }
  }
  // A count of the fake cameras together.
  int Total(std::atomic<int> testsupport::FakeCamera::Counts::*count) const {
    int total = 0;
    for (const auto& camera : counts) total += (*camera.*count).load();
    return total;
  }
  int Toggles() const { return Total(&testsupport::FakeCamera::Counts::toggles); }
  int Offs() const { return Total(&testsupport::FakeCamera::Counts::fullScreenOffs); }
  int Closes() const { return Total(&testsupport::FakeCamera::Counts::closes); }

  template <typename Predicate>
  bool PumpUntil(Predicate done) {
    return testsupport::WaitUntil([&] {
      screen.PumpAll();
      return done();
    });
  }

  testsupport::TempConfigHome home;
  ui::ScriptedRenderer screen;
  ScriptedVideoDevices devices;
  CRSServerDlg dlg;
  std::vector<std::shared_ptr<testsupport::FakeCamera::Counts>> counts;
};

TEST_F(MainWindow, InitialisationLoadsTheSettingsAndStartsTheServer) {
  Open();
  EXPECT_FALSE(dlg.Core().Server().m_serverStopped);
  EXPECT_EQ(dlg.Core().Server().m_linkCount, 1);
  EXPECT_EQ(dlg.IsDlgButtonChecked(1101), 1);
  EXPECT_EQ(dlg.IsDlgButtonChecked(1102), 0);
  EXPECT_EQ(dlg.IsDlgButtonChecked(1103), 1);
  EXPECT_FALSE(dlg.Item(1051).IsEnabled());
  EXPECT_EQ(dlg.Lamp(resources::IDC_OFF_LAMP), LampColor::Grey);
  EXPECT_TRUE(PumpUntil([&] { return dlg.Lamp(resources::IDC_LISTENING_LAMP) == LampColor::Green; }));
  dlg.StopServer();
  EXPECT_EQ(dlg.Lamp(resources::IDC_OFF_LAMP), LampColor::Red);
  EXPECT_EQ(dlg.Lamp(resources::IDC_LISTENING_LAMP), LampColor::Grey);
}

// What the core reports from other threads waits for the window's thread, in order: a worker's
// message box and the "Connecting..." window do not hold the worker up, and appear when the
// window's loop runs.
TEST_F(MainWindow, ReportsOfOtherThreadsAreShownByTheWindowsLoopInOrder) {
  testsupport::RecordingMessageBoxes boxes;
  Open();
  const std::size_t before = boxes.Count();  // the start's own
  std::thread([this] {
    dlg.Core().ShowConnecting(40);
    dlg.Core().SetConnectingProgress(80);
    ServerMessageBox("Reported from thread %d", 2);
  }).join();
  EXPECT_EQ(boxes.Count(), before);
  EXPECT_FALSE(dlg.InfoWindow().IsWindowVisible());
  screen.PumpAll();
  ASSERT_EQ(boxes.Count(), before + 1);
  EXPECT_EQ(boxes.Shown().back().text, "Reported from thread 2");
  EXPECT_EQ(boxes.Shown().back().caption, "Orvelo Server Message");
  EXPECT_TRUE(dlg.InfoWindow().IsWindowVisible());
  EXPECT_EQ(dlg.InfoWindow().Item(resources::IDC_CONNECTING_PROGRESS).GetPos(), 80);
  std::thread([this] { dlg.Core().HideConnecting(); }).join();
  screen.PumpAll();
  EXPECT_FALSE(dlg.InfoWindow().IsWindowVisible());
}

TEST_F(MainWindow, StoppingServesTheLampUpdatesOfEndingLinkThreads) {
  Open();
  const std::uint16_t port = testsupport::WaitForListeningPort(dlg.Core().Server().m_listenStream);
  ASSERT_NE(port, 0);
  // The phone runs on its own thread; the link thread's lamp updates need the window's thread.
  testsupport::LoopbackClient phone;
  std::optional<std::string> reply;
  std::atomic<bool> replied{false};
  platform::Thread client([&] {
    if (phone.Connect(port) && phone.SendIdentification("123456789012345")) {
      reply = phone.ReadExactly(Token("RSSRDY").size() + 1 + Token("My Server").size());
    }
    replied = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return replied.load(); }));
  ASSERT_TRUE(client.Join(10000));
  EXPECT_EQ(reply, Token("RSSRDY") + "\x01" + Token("My Server"));
  const auto link = dlg.Core().Server().m_links[0];
  ASSERT_TRUE(link->ThreadRunning(Channel::Stream));
  dlg.StopServer();
  EXPECT_FALSE(link->ThreadRunning(Channel::Stream));
  EXPECT_FALSE(dlg.Core().Server().m_streamListener.Running());
  EXPECT_TRUE(phone.WaitForClose());
}

// A phone authenticated on both channels that has put the server into standby, played on a
// thread of its own while the window's thread serves the link threads' requests.
class StandbyPhone {
 public:
  void Start(std::uint16_t streamPort, std::uint16_t commandPort) {
    thread_ = platform::Thread([=, this] { ready_ = Run(streamPort, commandPort); done_ = true; });
  }
  bool Done() const { return done_; }
  bool Ready() const { return ready_; }
  testsupport::LoopbackClient& Command() { return command_; }

 private:
  bool Run(std::uint16_t streamPort, std::uint16_t commandPort) {
    const std::string streamReady = Token("RSSRDY") + "\x01" + Token("My Server");
    return command_.Connect(commandPort) && command_.SendIdentification("123456789012345") &&
           command_.ReadExactly(Token("CMDRDY").size()) == Token("CMDRDY") && command_.SendToken("") &&
           command_.ReadExactly(Token("PWDOK").size()) == Token("PWDOK") && stream_.Connect(streamPort) &&
           stream_.SendIdentification("123456789012345") &&
           stream_.ReadExactly(streamReady.size()) == streamReady && stream_.SendToken("") &&
           stream_.ReadExactly(Token("PWDOK").size()) == Token("PWDOK") && command_.SendToken("STANDBY") &&
           command_.ReadExactly(Token("SERSBY").size()) == Token("SERSBY");
  }

  testsupport::LoopbackClient stream_;
  testsupport::LoopbackClient command_;
  std::atomic<bool> done_{false};
  std::atomic<bool> ready_{false};
  platform::Thread thread_;
};

TEST_F(MainWindow, APhoneInStandbyOutlivesNeitherARestartNorTheExit) {
  Open();
  const auto enterStandby = [&](StandbyPhone& phone) {
    phone.Start(testsupport::WaitForListeningPort(dlg.Core().Server().m_listenStream),
                testsupport::WaitForListeningPort(dlg.Core().Server().m_listenCmd));
    EXPECT_TRUE(PumpUntil([&] { return phone.Done(); }));
    EXPECT_TRUE(phone.Ready());
    EXPECT_TRUE(PumpUntil([&] { return dlg.Core().Server().m_links[0]->StandbyRunning(); }));
  };
  StandbyPhone first;
  enterStandby(first);
  // The test keeps no hold on the link: after the restart only the window may.
  std::weak_ptr<PhoneLink> before = dlg.Core().Server().m_links[0];
  dlg.StopServer();
  dlg.StartServer();
  EXPECT_TRUE(PumpUntil([&] { return before.expired(); }));  // freed, its threads long joined
  EXPECT_TRUE(first.Command().WaitForClose());

  StandbyPhone second;
  enterStandby(second);
  const std::weak_ptr<PhoneLink> current = dlg.Core().Server().m_links[0];
  auto user = screen.User(dlg);
  EXPECT_TRUE(user.ChooseMenu(resources::IDCANCEL));  // "E&xit"
  EXPECT_FALSE(user.IsOpen());
  const auto link = current.lock();
  ASSERT_TRUE(link);
  EXPECT_FALSE(link->StandbyRunning());
  EXPECT_FALSE(link->ThreadRunning(Channel::Command));
  EXPECT_TRUE(second.Command().WaitForClose());
}

// Neither key ends the program, with or without a full-screen view; each takes every camera
// out of full screen. "E&xit" ends it.
TEST_F(MainWindow, EnterAndEscNeverCloseTheWindowAndBothLeaveFullScreen) {
  Open();
  AddFullScreenCameras(2);
  auto user = screen.User(dlg);
  struct Key {
    const char* name;
    bool (ui::ScriptedUser::*press)();
  };
  for (const Key& key : {Key{"Enter", &ui::ScriptedUser::PressEnter}, Key{"Esc", &ui::ScriptedUser::PressEscape}}) {
    SCOPED_TRACE(key.name);
    EXPECT_TRUE((user.*key.press)());
    EXPECT_TRUE(user.IsOpen());
    EXPECT_TRUE(user.DoubleClick(1301));
    EXPECT_TRUE(dlg.CameraCommands().FullScreen());
    const int offs = Offs();
    EXPECT_TRUE((user.*key.press)());
    EXPECT_TRUE(user.IsOpen());
    EXPECT_FALSE(dlg.CameraCommands().FullScreen());
    EXPECT_EQ(Offs() - offs, 2);
  }
  EXPECT_EQ(Toggles(), 2);
  EXPECT_EQ(Closes(), 0);
  EXPECT_FALSE(dlg.Core().Server().m_serverStopped);
  EXPECT_TRUE(user.ChooseMenu(resources::IDCANCEL));
  EXPECT_FALSE(user.IsOpen());
  EXPECT_TRUE(dlg.Core().Server().m_serverStopped);
}

TEST_F(MainWindow, DoubleClicksBeyondTheCamerasAreIgnored) {
  Open();
  AddFullScreenCameras(2);
  auto user = screen.User(dlg);
  user.DoubleClick(1303);
  EXPECT_EQ(Toggles(), 0);
  EXPECT_FALSE(dlg.CameraCommands().FullScreen());
}

TEST_F(MainWindow, ExitDuringFullScreenOnlyLeavesIt) {
  Open();
  AddFullScreenCameras(1);
  auto user = screen.User(dlg);
  user.DoubleClick(1301);
  EXPECT_TRUE(user.ChooseMenu(resources::IDCANCEL));
  EXPECT_TRUE(user.IsOpen());
  EXPECT_FALSE(dlg.CameraCommands().FullScreen());
}

TEST_F(MainWindow, TheCloseBoxShutsDownOnceAndTerminationAlwaysEnds) {
  Open();
  AddFullScreenCameras(1);
  auto user = screen.User(dlg);
  user.DoubleClick(1301);
  // A termination request ends the program even in full-screen view.
  dlg.PostMessage(WM_TERMINATE_PROGRAM);
  screen.PumpAll();
  EXPECT_FALSE(user.IsOpen());
  EXPECT_TRUE(dlg.Core().Server().m_serverStopped);
  dlg.Cleanup();  // a second run changes nothing
  EXPECT_TRUE(dlg.Core().Server().m_serverStopped);
}

// The close box ends the dialog through the Cancel command, then the window's destruction runs
// the shutdown again: both runs close every camera, the second finds the rest stopped.
TEST_F(MainWindow, TheCloseBoxShutsDownTwiceSafelyAndStopsTheCameras) {
  Open();
  AddFullScreenCameras(2);
  auto user = screen.User(dlg);
  ASSERT_TRUE(PumpUntil([&] { return dlg.Lamp(resources::IDC_LISTENING_LAMP) == LampColor::Green; }));
  EXPECT_TRUE(user.CloseBox());
  EXPECT_FALSE(user.IsOpen());
  EXPECT_EQ(Closes(), 4);
  EXPECT_TRUE(dlg.Core().Server().m_serverStopped);
  EXPECT_FALSE(dlg.Core().Server().m_streamListener.Running());
  EXPECT_FALSE(dlg.InfoWindow().IsWindow());
  EXPECT_EQ(dlg.Core().Cameras().CameraCount(), 2);  // stopped, not deleted
  EXPECT_TRUE(screen.Unexpected().empty());
}

TEST_F(MainWindow, ColoursAndSystemMenu) {
  Open();
  const auto title = dlg.OnCtlColor(1059);
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text, 0xFFFFFFu);
  EXPECT_EQ(title->background, resources::kDarkBlue);
  const auto other = dlg.OnCtlColor(1009);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->background, resources::kSteelBlue);
  const auto* about = dlg.GetSystemMenu().FindCommand(resources::IDM_ABOUTBOX);
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->text, "&About Orvelo Server...");
  EXPECT_EQ(dlg.GetSystemMenu().GetBackground(), resources::kSteelBlue);
}

TEST_F(MainWindow, CameraSwitchesWrapAndDoNothingWithoutCameras) {
  Open();
  auto link = dlg.Core().Server().m_links[0];
  dlg.Core().PostLinkRequest(WM_NEXT_CAMERA, link);
  EXPECT_EQ(link->stream.selectedCamera, 0);
  AddFullScreenCameras(3);
  for (int expected : {1, 2, 0}) {
    dlg.Core().PostLinkRequest(WM_NEXT_CAMERA, link);
    EXPECT_EQ(link->stream.selectedCamera, expected);
  }
  dlg.Core().PostLinkRequest(WM_PREV_CAMERA, link);
  EXPECT_EQ(link->stream.selectedCamera, 2);
}

// While the frame-rate dialog is open, a phone's camera switch reaches its handler (which saves
// the settings) and another writer changes a field the dialog does not edit. OK keeps all three.
TEST_F(MainWindow, ChangesMadeWhileASettingsDialogIsOpenSurviveItsOk) {
  Open();
  AddFullScreenCameras(2);
  const auto link = dlg.Core().Server().m_links[0];
  constexpr std::uint32_t kRelay = 0x0A0B0C0D;
  screen.WhenModal(resources::IDD_MAX_FRAMERATE, [&](ui::ScriptedUser& u) {
    ASSERT_TRUE(dlg.Core().PostLinkRequest(WM_NEXT_CAMERA, link));
    screen.PumpAll();
    dlg.ChangeSettings([](ServerSettings& s) { s.RouterPrimeIP = kRelay; });
    u.Type(1034, "10");
    u.Click(resources::IDOK);
  });
  ASSERT_TRUE(screen.User(dlg).ChooseMenu(32789));
  EXPECT_TRUE(screen.Unexpected().empty());
  EXPECT_EQ(link->stream.selectedCamera, 1);
  EXPECT_EQ(dlg.Core().Settings()->MaxFrameRate, 100);
  EXPECT_EQ(dlg.Core().Settings()->RouterPrimeIP, kRelay);
  ServerSettings stored;
  IPCameraList cameras;
  ASSERT_TRUE(::LoadSettings(stored, cameras, nullptr));
  EXPECT_EQ(stored.MaxFrameRate, 100);
  EXPECT_EQ(stored.RouterPrimeIP, kRelay);
}

TEST_F(MainWindow, APreviewShowsAPictureHandedFromAnotherThread) {
  Open();
  auto picture = imaging::Picture::Create(8, 6);
  for (std::size_t i = 0; i < picture->ByteCount(); ++i) picture->Bits()[i] = static_cast<std::uint8_t>(i);
  platform::Thread camera([&] { ShowInPreview(dlg, 1302, *picture, {{"Camera 2", 4, 4}}); });
  ASSERT_TRUE(camera.Join(10000));
  const ui::PictureContent shown = dlg.Item(1302).GetPicture();
  ASSERT_TRUE(shown.image);
  EXPECT_TRUE(shown.stretch);
  EXPECT_EQ(shown.image->width, 8);
  EXPECT_EQ(shown.image->pixels, std::vector<std::uint8_t>(picture->Bits(), picture->Bits() + 8 * 6 * 3));
  ASSERT_EQ(shown.texts.size(), 1u);
  EXPECT_EQ(shown.texts[0].text, "Camera 2");
}

// A link replaced by a restart has its threads stopped; a motion check it still asks for
// releases its standby all the same.
TEST_F(MainWindow, AMotionCheckOfAReplacedLinkReleasesItsThread) {
  Open();
  const auto old = dlg.Core().Server().m_links[0];
  dlg.StopServer();
  dlg.StartServer();
  old->standby.motionChecked.Reset();
  ASSERT_TRUE(dlg.Core().PostLinkRequest(WM_MOTION_CHECK, old));
  screen.PumpAll();
  EXPECT_TRUE(old->standby.motionChecked.IsSet());
}

TEST(MainWindowRelayMode, TheConnectingWindowShowsWhileNoRelayAnswers) {
  testsupport::TempConfigHome home;
  testsupport::LoopbackListener unused;
  const std::uint16_t port = unused.Listen(platform::kLoopbackAddress);
  unused.Close();  // nothing listens there now
  ServerSettings stored;
  stored.UseRouter = 1;
  stored.ServerPort = port;
  stored.ServerCmdPort = port;
  stored.RouterPrimeIP = platform::kLoopbackAddress;
  stored.RouterSecondIP = platform::kLoopbackAddress;
  stored.PhoneIMEI[0] = "123456789012345";
  stored.AccessIMEI[0] = 1;
  ASSERT_TRUE(::SaveSettings(stored, IPCameraList()));
  ui::ScriptedRenderer screen;
  ScriptedVideoDevices devices;
  CRSServerDlg dlg;
  dlg.Core().m_devices = &devices;
  ASSERT_TRUE(screen.Start(dlg));
  CInfoDlg& info = dlg.InfoWindow();
  EXPECT_TRUE(testsupport::WaitUntil([&] {
    screen.PumpAll();
    return info.IsWindowVisible() && info.Item(resources::IDC_CONNECTING_PROGRESS).GetRangeMax() == 100;
  }));
  dlg.Cleanup();  // the stop is not held up by the threads that update the window
  EXPECT_FALSE(dlg.Core().Server().m_links[0]->ThreadRunning(Channel::Stream));
  EXPECT_FALSE(info.IsWindow());
}

TEST_F(MainWindow, ServerPortsMenuRestartsTheServerOnTheNewPorts) {
  Open();
  testsupport::LoopbackListener probe;
  const std::uint16_t stream = probe.Listen(platform::kLoopbackAddress);
  testsupport::LoopbackListener probe2;
  const std::uint16_t command = probe2.Listen(platform::kLoopbackAddress);
  probe.Close();
  probe2.Close();
  const auto before = dlg.Core().Server().m_links[0];
  screen.WhenModal(resources::IDD_SERVER_PORTS, [&](ui::ScriptedUser& u) {
    u.Type(1039, std::to_string(stream));
    u.Type(1041, std::to_string(command));
    u.Click(resources::IDOK);
  });
  ASSERT_TRUE(screen.User(dlg).ChooseMenu(32772));
  EXPECT_TRUE(screen.Unexpected().empty());
  EXPECT_EQ(dlg.Core().Settings()->ServerPort, stream);
  EXPECT_NE(dlg.Core().Server().m_links[0], before);  // a restart builds new links
  EXPECT_EQ(testsupport::WaitForListeningPort(dlg.Core().Server().m_listenStream), stream);
  EXPECT_EQ(testsupport::WaitForListeningPort(dlg.Core().Server().m_listenCmd), command);
}

// "Web Viewer..." in the Settings menu: the web viewer is turned on and its port saved in the
// store, its certificates made in the settings folder, and the server serves it at once, until
// the exit.
TEST_F(MainWindow, WebViewerMenuSavesItsTwoValuesAndServesIt) {
  dlg.Core().m_webViewerAddress = platform::kLoopbackAddress;
  Open();
  testsupport::LoopbackListener probe;
  const std::uint16_t port = probe.Listen(platform::kLoopbackAddress);
  probe.Close();
  screen.WhenModal(resources::IDD_WEB_VIEWER, [&](ui::ScriptedUser& u) {
    u.Click(resources::IDC_WEB_ENABLED);
    u.Type(resources::IDC_WEB_PORT, std::to_string(port));
    u.Click(resources::IDOK);
  });
  ASSERT_TRUE(screen.User(dlg).ChooseMenu(resources::ID_WEB_VIEWER));
  EXPECT_TRUE(screen.Unexpected().empty());
  ServerSettings stored;
  IPCameraList cameras;
  ::LoadSettings(stored, cameras, [](ServerSettings&) { return true; });
  EXPECT_TRUE(stored.WebViewerEnabled);
  EXPECT_EQ(stored.WebViewerPort, port);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(home.Path()) / "orvelo" / "web-ca.crt"));
  ASSERT_NE(dlg.Core().WebViewer(), nullptr);
  EXPECT_EQ(dlg.Core().WebViewer()->Port(), port);
  // "E&xit" ends it with the rest of the server: no viewer can ask for a recording after it.
  EXPECT_TRUE(screen.User(dlg).ChooseMenu(resources::IDCANCEL));
  EXPECT_EQ(dlg.Core().WebViewer(), nullptr);
}

TEST_F(MainWindow, AboutFromTheSystemMenu) {
  Open();
  bool shown = false;
  screen.WhenModal(resources::IDD_ABOUTBOX, [&](ui::ScriptedUser& u) {
    shown = true;
    u.Click(resources::IDOK);
  });
  ASSERT_TRUE(screen.User(dlg).ChooseSystemMenu(resources::IDM_ABOUTBOX));
  EXPECT_TRUE(shown);
  EXPECT_TRUE(screen.Unexpected().empty());
}

TEST(MainWindowFirstRun, AskForThePasswordAndACancelledRunStaysAFirstRun) {
  testsupport::TempConfigHome home;
  ui::ScriptedRenderer screen;
  ScriptedVideoDevices devices;
  // The relay configuration cannot be fetched, so only the dialogs' steps save anything.
  shelltest::ConfigPageServer page;
  page.Serve(shelltest::ConfigPageServer::Reply::Close);
  const auto cancelTheRest = [&] {
    for (int id : {resources::IDD_ROUTER_INFO, resources::IDD_ACCESS_SETTINGS}) {
      screen.WhenModal(id, [](ui::ScriptedUser& u) { u.PressEscape(); });
    }
  };
  {
    screen.WhenModal(resources::IDD_SERVER_PASSWORD, [](ui::ScriptedUser& u) { u.Click(resources::IDCANCEL); });
    cancelTheRest();
    CRSServerDlg dlg;
    dlg.Core().m_devices = &devices;
    dlg.Core().m_relayConfigurationUrl = page.Url();
    ASSERT_TRUE(screen.Start(dlg));
    EXPECT_TRUE(screen.Unexpected().empty());
    dlg.Cleanup();
  }
  {
    screen.WhenModal(resources::IDD_SERVER_PASSWORD, [](ui::ScriptedUser& u) {
      u.Type(1040, "Secret 1");
      u.Type(1042, "Secret 1");
      u.Click(resources::IDOK);
    });
    cancelTheRest();
    CRSServerDlg dlg;
    dlg.Core().m_devices = &devices;
    dlg.Core().m_relayConfigurationUrl = page.Url();
    ASSERT_TRUE(screen.Start(dlg));
    EXPECT_TRUE(screen.Unexpected().empty());  // asked again: the cancelled run saved nothing
    EXPECT_EQ(dlg.Core().Settings()->ServerPassword, "Secret 1");
    EXPECT_FALSE(dlg.Core().Settings()->RecordingPath.empty());
    dlg.Cleanup();
  }
  CRSServerDlg third;  // no dialog now: the settings are there
  third.Core().LoadSettings({});
  EXPECT_EQ(third.Core().Settings()->ServerPassword, "Secret 1");
}

TEST(ControllerSettings, ASavedRecordIsWhatTheNextControllerLoads) {
  testsupport::TempConfigHome home;
  {
    CRSServerDlg first;
    first.Core().LoadSettings({});  // a first run without its set-up
    EXPECT_EQ(first.Core().Settings()->ServerPort, 7800);
    first.Core().ChangeSettings([](ServerSettings& s) {
      s.Location = "Garage";
      s.ServerPassword = "s3cret";
      s.AccessIMEI[5] = 1;
    });
  }
  CRSServerDlg second;
  second.Core().LoadSettings({});
  EXPECT_EQ(second.Core().Settings()->Location, "Garage");
  EXPECT_EQ(second.Core().Settings()->ServerPassword, "s3cret");
  EXPECT_EQ(second.Core().Settings()->AccessIMEI[5], 1);
}

}  // namespace

namespace {

ScriptedVideoDevices::Device LocalCamera(std::string card, std::string busInfo) {
  ScriptedVideoDevices::Device device;
  device.node.card = std::move(card);
  device.node.busInfo = std::move(busInfo);
  device.node.deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  return device;
}

TEST_F(MainWindow, StartUpOpensTheLocalCamerasAndShutDownClosesThem) {
  devices.AddDevice(LocalCamera("Desk Cam", "usb-1"));
  Open();
  ASSERT_EQ(dlg.Core().Cameras().m_cameraCount, 1);
  EXPECT_EQ(dlg.Core().Cameras().m_cameras[0]->m_name, "usb-1|Desk Cam");
  EXPECT_EQ(dlg.Core().Cameras().m_cameras[0]->m_motionSensitivity, dlg.Core().Settings()->MotionDetectionSensibility);
  EXPECT_TRUE(dlg.Item(1101).IsEnabled());
  for (int id : {1102, 1103, 1104}) EXPECT_FALSE(dlg.Item(id).IsEnabled()) << id;
  const ui::Menu* menu = dlg.GetMenu()->GetSubMenu(3);
  ASSERT_EQ(menu->GetMenuItemCount(), 1);
  EXPECT_EQ(menu->GetItem(0).text, "Desk Cam");
  EXPECT_EQ(menu->GetItem(0).id, 32777u);
  EXPECT_FALSE(dlg.Core().Server().m_serverStopped);
  EXPECT_TRUE(devices.IsOpen(0));
  dlg.Cleanup();
  EXPECT_FALSE(devices.IsOpen(0));
}

TEST_F(MainWindow, WithoutCamerasTheStartUpSaysSoAndStillServes) {
  testsupport::RecordingMessageBoxes boxes;
  Open();
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, "No Video Capture Hardware");
  EXPECT_EQ(dlg.Core().Cameras().m_cameraCount, 0);
  for (int id : {1101, 1102, 1103, 1104}) EXPECT_FALSE(dlg.Item(id).IsEnabled()) << id;
  EXPECT_EQ(dlg.GetMenu()->GetSubMenu(3)->GetItem(0).text, "Generic device");
  EXPECT_FALSE(dlg.Core().Server().m_serverStopped);
}

// Local and network cameras alike: a double click on the preview opens the camera's full-screen
// window, and Esc, Enter or a double click there returns to the main window.
struct CameraKind {
  const char* name;
  bool network;
};
void PrintTo(const CameraKind& kind, std::ostream* out) { *out << kind.name; }

class FullScreenCameras : public MainWindow, public ::testing::WithParamInterface<CameraKind> {
 protected:
  // The window open with one camera of the kind.
  void OpenWithCamera() {
    if (GetParam().network) {
      ASSERT_EQ(ipCamera.Start(), "");
      IPCameraList list;
      IPCameraSettings entry;
      entry.server = "127.0.0.1";
      entry.port = ipCamera.service.Port();
      list.AddIPCamera(entry);
      ASSERT_TRUE(SaveIPCameras(list));
      dlg.Core().m_ipCameraFactory = CIPCaptureDevice::Connect;
    } else {
      devices.AddDevice(LocalCamera("Desk Cam", "usb-1"));
    }
    Open();
    ASSERT_EQ(dlg.Core().Cameras().m_cameraCount, 1);
  }
  // Camera 0's full-screen window once it has one.
  CFullScreenWindow* FullScreenWindow() {
    CCaptureDevice* camera = dlg.Core().Cameras().m_cameras[0];
    if (auto* network = dynamic_cast<CIPCaptureDevice*>(camera)) return network->FullScreenWindow();
    if (auto* local = dynamic_cast<CDSCaptureDevice*>(camera)) return local->FullScreenWindow();
    return nullptr;
  }

  ipcamtest::RunningCamera ipCamera;
};

TEST_P(FullScreenCameras, ADoubleClickGoesFullScreenAndEnterEscOrADoubleClickThereReturns) {
  OpenWithCamera();
  struct Case {
    const char* name;
    bool (*act)(ui::ScriptedUser&);
  };
  const Case cases[] = {
      {"Esc", [](ui::ScriptedUser& u) { return u.PressEscape(); }},
      {"Enter", [](ui::ScriptedUser& u) { return u.PressEnter(); }},
      {"double-click", [](ui::ScriptedUser& u) { return u.DoubleClick(resources::IDC_FULL_SCREEN_PICTURE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(screen.User(dlg).DoubleClick(1301));
    EXPECT_TRUE(dlg.CameraCommands().FullScreen());
    CFullScreenWindow* full = FullScreenWindow();
    ASSERT_NE(full, nullptr);
    EXPECT_TRUE(full->IsWindowVisible());
    auto user = screen.User(*full);
    EXPECT_TRUE(c.act(user));
    EXPECT_FALSE(dlg.CameraCommands().FullScreen());
    EXPECT_FALSE(full->IsWindowVisible());
    EXPECT_TRUE(screen.User(dlg).IsOpen());
  }
  dlg.Cleanup();
  EXPECT_EQ(FullScreenWindow(), nullptr);  // closed with the camera
}

INSTANTIATE_TEST_SUITE_P(Kinds, FullScreenCameras,
                         ::testing::Values(CameraKind{"Local", false}, CameraKind{"Network", true}),
                         [](const ::testing::TestParamInfo<CameraKind>& info) { return std::string(info.param.name); });

struct TitleCase {
  const char* name;
  const char* password;
  int accessEntry;  // the one entry with access, -1 for none
  bool reachable;
};

// The title says when no phone may reach the server, and follows the settings that decide it.
TEST_F(MainWindow, TheTitleSaysWhenNoPhoneHasAccess) {
  const std::string reachable = "Orvelo Server";
  const std::string unreachable = "Orvelo Server — no phone has access";
  const TitleCase cases[] = {
      {"password and a phone", "Kestrel 9", 0, true},
      {"only a PC entry", "Kestrel 9", 5, true},
      {"no password", "", 0, false},
      {"nobody with access", "Kestrel 9", -1, false},
  };
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.name);
    ServerSettings stored = shelltest::DirectModeSettings();
    stored.ServerPassword = c.password;
    stored.AccessIMEI[0] = 0;
    if (c.accessEntry >= 0) stored.AccessIMEI[static_cast<std::size_t>(c.accessEntry)] = 1;
    ASSERT_TRUE(::SaveSettings(stored, IPCameraList()));
    CRSServerDlg window;
    window.Core().Server().m_listenAddress = [] { return platform::kLoopbackAddress; };
    window.Core().m_devices = &devices;
    ASSERT_TRUE(screen.Start(window));
    EXPECT_EQ(window.GetWindowText(), c.reachable ? reachable : unreachable);
    window.Cleanup();
  }
  // The password dialog changes it both ways.
  ASSERT_TRUE(shelltest::StoreDirectModeSettings());
  Open();
  EXPECT_EQ(dlg.GetWindowText(), unreachable);  // the stored direct-mode record has no password
  for (const char* password : {"Kestrel 9", ""}) {
    screen.WhenModal(resources::IDD_SERVER_PASSWORD, [password](ui::ScriptedUser& user) {
      user.Type(resources::IDC_SERVER_PASSWORD, password);
      user.Type(resources::IDC_VERIFY_PASSWORD, password);
      user.Click(resources::IDOK);
    });
    ASSERT_TRUE(screen.User(dlg).ChooseMenu(32773));
    EXPECT_EQ(dlg.GetWindowText(), *password ? reachable : unreachable);
  }
  EXPECT_TRUE(screen.Unexpected().empty());
}

}  // namespace

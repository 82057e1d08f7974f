// `orvelo-server --headless`, the program a service runs, in a network namespace of the test's
// own with no display anywhere in its environment: it serves orvelo-phone the pictures of an
// orvelo-ipcam camera, moves to new ports on SIGHUP, ends with status 0 on SIGTERM leaving a
// recording that reads to its end, tells its service manager each step, and refuses to run
// without a server password. A store made by `--setup` on a pseudo-terminal serves too.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "dvr/day_file_reader.h"
#include "shell/settings_store.h"
#include "tests/e2e/network_cameras.h"
#include "tests/e2e/phone_run.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/saved_pictures.h"
#include "tests/e2e/server_under_test.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/notify_socket.h"
#include "tests/support/pty_session.h"

namespace {

const std::string kPhone = "123456789012345";
const std::string kPassword = "e2e-secret";
constexpr std::uint16_t kStreamPort = 7800;
constexpr std::uint16_t kCommandPort = 7801;
constexpr double kMinPsnr = 25.0;
// Nothing listens there in the test's network.
constexpr std::int32_t kUnreachablePort = 8199;

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VTEST();
    std::string why;
    if (!e2e::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
    // No display anywhere: the server's environment is the test's own.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(variable);
    frame_ = testpictures::VtestFrame(1, 768, 576);
    frameSmall_ = testpictures::VtestFrame(1, 320, 240);
    scene_.emplace(std::vector<const imaging::Picture*>{frame_.get()});
    ASSERT_TRUE(scene_->Written());
    ASSERT_TRUE(cameras_.Start({scene_->Path()}, 10, why)) << why;
  }

  // A phone's 10 frames on these ports: true when they came, and showed the camera's picture.
  void ExpectServed(std::uint16_t stream, std::uint16_t command) {
    const e2e::TempFolder pictures;
    const auto run = e2e::RunPhone({"--id", kPhone, "--password", kPassword, "--frames", "10", "--stream-port",
                                    std::to_string(stream), "--command-port", std::to_string(command),
                                    "--save", pictures.Path().string()});
    ASSERT_EQ(run.exitCode, 0) << run.output << "\n" << server_.Output();
    for (const char* expectation : {"result=ok", "frames=10", "decode_failures=0"}) {
      std::string message;
      EXPECT_TRUE(e2e::SummaryHolds(run.summary, expectation, message)) << message << "\n" << run.output;
    }
    const auto saved = e2e::ReadPpm(pictures.Path() / "last-cam0.ppm");
    ASSERT_TRUE(saved);
    EXPECT_GE(testpictures::Psnr(*frameSmall_, *saved), kMinPsnr);
  }

  std::unique_ptr<imaging::Picture> frame_;
  std::unique_ptr<imaging::Picture> frameSmall_;
  std::optional<e2e::PictureFolder> scene_;
  e2e::NetworkCameras cameras_;
  e2e::ServerUnderTest server_;
};

TEST_F(Headless, ServesReloadsOnSighupAndEndsOnSigtermWithAWholeRecording) {
  const e2e::TempFolder recordings;
  ServerSettings settings = e2e::DirectModeSettings(kPhone, kPassword, "Headless");
  settings.RecordOnStart = true;
  settings.RecordingCams = RecordingCameraSet(0b000001);
  settings.RecordingFrameRate = 100;
  settings.RecordingPath = recordings.Folder();
  // Camera 1 cannot be reached: its message is one of the lines on standard error.
  IPCameraList cameras = cameras_.List();
  IPCameraSettings unreachable = cameras[0];
  unreachable.port = kUnreachablePort;
  cameras.AddIPCamera(unreachable);
  const testsupport::NotifySocket manager;
  ASSERT_TRUE(manager.Bound());
  // A watchdog of 0.4 s: fed every 0.2 s.
  ASSERT_TRUE(server_.StartHeadless(settings, cameras, {manager.Environment(), "WATCHDOG_USEC=400000"}));
  ASSERT_TRUE(manager.WaitFor("READY=1")) << server_.Output();
  // Ready once the listeners listen: the streaming one tells, the command one opens beside it.
  EXPECT_TRUE(e2e::IsListening(kStreamPort));
  EXPECT_TRUE(e2e::WaitListening(kCommandPort));
  EXPECT_TRUE(manager.WaitFor("WATCHDOG=1")) << server_.Output();
  // The same process went on as the program without Qt.
  const std::string proc = "/proc/" + std::to_string(server_.Pid());
  EXPECT_EQ(FileText(proc + "/maps").find("libQt"), std::string::npos);
  EXPECT_EQ(FileText(proc + "/environ").find("DISPLAY="), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(ExpectServed(kStreamPort, kCommandPort));

  // New ports in the store, then SIGHUP: the server moves to them.
  ASSERT_TRUE(::LoadSettings(settings, cameras, [](ServerSettings&) { return true; }));
  settings.ServerPort = 7810;
  settings.ServerCmdPort = 7811;
  ASSERT_TRUE(::SaveSettings(settings, cameras));
  server_.Signal(SIGHUP);
  ASSERT_TRUE(manager.WaitFor("RELOADING=1")) << server_.Output();
  ASSERT_TRUE(manager.WaitFor("READY=1")) << server_.Output();
  EXPECT_TRUE(e2e::IsListening(7810));
  EXPECT_TRUE(e2e::WaitListening(7811));
  EXPECT_FALSE(e2e::IsListening(kStreamPort) || e2e::IsListening(kCommandPort));
  ASSERT_NO_FATAL_FAILURE(ExpectServed(7810, 7811));

  server_.Signal(SIGTERM);
  EXPECT_TRUE(manager.WaitFor("STOPPING=1")) << server_.Output();
  ASSERT_EQ(server_.Wait(20000), 0) << server_.Output();
  // Each message a line of its own, with its caption.
  const std::string line = "\nOrvelo Server Message: Can not connect to IP camera at server: 127.0.0.1 port number: " +
                           std::to_string(kUnreachablePort) + "\n";
  EXPECT_NE(server_.Output().find(line), std::string::npos) << server_.Output();

  // The run RecordOnStart began reads to the end of its file, record after record.
  std::error_code ec;
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(recordings.Path(), ec)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  dvr::DayFileReader reader;
  ASSERT_TRUE(reader.Open(files[0]));
  int starts = 0;
  int frames = 0;
  const dvr::WalkResult walk = reader.Walk([&](const dvr::RecordInfo& record) {
    (record.IsStart() ? starts : frames)++;
    return true;
  });
  EXPECT_TRUE(walk.complete);
  EXPECT_EQ(walk.end, reader.Size());
  EXPECT_GE(starts, 1);
  EXPECT_GE(frames, 5);
}

TEST_F(Headless, WithoutAServerPasswordItRefusesWithStatus78) {
  ServerSettings settings = e2e::DirectModeSettings(kPhone, "", "Headless");
  ASSERT_TRUE(server_.StartHeadless(settings, cameras_.List()));
  ASSERT_EQ(server_.Wait(20000), 78) << server_.Output();
  EXPECT_EQ(server_.Output(), "No server password is set: run 'orvelo-server --setup' first.\n");
  EXPECT_FALSE(e2e::IsListening(kStreamPort));
}

// One turn of the set-up's conversation: what it shows, then what the user types.
struct Turn {
  std::string shows;
  std::optional<std::string> types;
};

TEST_F(Headless, AStoreMadeByTheTerminalSetUpServesThatPhoneThatCamera) {
  const e2e::TempFolder recordings;
  const IPCameraList cameras = cameras_.List();
  const std::string cameraPort = std::to_string(cameras[0].port);
  const std::vector<Turn> turns = {
      {"Server password: ", kPassword},
      {"Verify password: ", kPassword + "!"},
      {"Password do not verify.", std::nullopt},
      {"Server password (Enter keeps the current one): ", kPassword},
      {"Verify password (Enter keeps the current one): ", kPassword},
      {"(Enter to go on) ", ""},
      {"Use Router (for dynamic IP) (NO/YES) [YES]: ", "NO"},
      {"1st IMEI/phone ID: ", kPhone},
      {"Name (optional): ", ""},
      {"Phone access (yes/no) [no]: ", "yes"},
      {"PC access (yes/no) [no]: ", ""},
      {"2nd IMEI/phone ID: ", ""},
      {"3rd IMEI/phone ID: ", ""},
      {"4th IMEI/phone ID: ", ""},
      {"or Enter when done: ", "a"},
      {"Server name: ", cameras[0].server},
      {"Camera port [0]: ", "65536"},
      {"Login (user name): ", ""},
      {"Password: ", ""},
      {"Login URL [", cameras[0].loginURL},
      {"Image URL [", cameras[0].imageURL},
      {"Keep this camera (yes/no) [yes]: ", ""},
      {"Please enter an integer between 0 and 65535.", std::nullopt},
      {"Camera port [65536]: ", cameraPort},
      {"Login (user name): ", ""},
      {"Password: ", ""},
      {"Login URL [", ""},
      {"Image URL [", ""},
      {"Keep this camera (yes/no) [yes]: ", ""},
      {"or Enter when done: ", ""},
      {"frames per minute) [6]: ", ""},
      {"Recording base folder [", recordings.Folder()},
      {"Record when the server starts (yes/no) [no]: ", ""},
      {"Serve the web viewer (yes/no) [no]: ", ""},
      {"Port [8443]: ", ""},
      {"Certificate file: ", ""},
      {"Key file: ", ""},
      {"The settings are saved.", std::nullopt},
  };
  {
    // The server's settings folder is the test's own XDG_CONFIG_HOME, which the set-up inherits.
    testsupport::PtySession setup;
    ASSERT_TRUE(setup.Start(ORVELO_SERVER_PATH, {"--setup"}, {}));
    for (const Turn& turn : turns) {
      ASSERT_TRUE(setup.Expect(turn.shows)) << "waiting for \"" << turn.shows << "\" in:\n" << setup.Transcript();
      if (turn.types) setup.Type(*turn.types);
    }
    ASSERT_EQ(setup.Wait(), 0) << setup.Transcript();
  }
  ASSERT_TRUE(server_.StartHeadlessOnStore());
  ASSERT_TRUE(e2e::WaitListening(kStreamPort) && e2e::WaitListening(kCommandPort)) << server_.Output();
  ASSERT_NO_FATAL_FAILURE(ExpectServed(kStreamPort, kCommandPort));
  EXPECT_EQ(server_.Stop(), 0) << server_.Output();
}

}  // namespace

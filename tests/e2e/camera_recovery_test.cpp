// Network cameras that are not there when the server starts, or go away while it runs: the
// server (with its window, and headless) serves at once, each camera keeps its number, shows NO
// VIDEO and says so once, and is live again once it answers, with nobody touching anything.
#include <signal.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/no_video_frame.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/network_cameras.h"
#include "tests/e2e/phone_run.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/saved_pictures.h"
#include "tests/e2e/server_under_test.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/silent_port.h"
#include "tests/support/wait_until.h"

namespace {

const std::string kPhone = "123456789012345";
const std::string kPassword = "e2e-secret";
constexpr std::uint16_t kStreamPort = 7800;
constexpr std::uint16_t kCommandPort = 7801;
constexpr std::uint16_t kFirstPort = 8301;
constexpr std::uint16_t kSecondPort = 8302;
constexpr double kMinPsnr = 25.0;
// The longest pause between two tries of a camera, and time for its login and first picture.
constexpr int kBackWithinMs = 30000 + 15000;

// The server with its main window (offscreen), or headless.
class CameraRecovery : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VTEST();
    std::string why;
    if (!e2e::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
    frame_ = testpictures::VtestFrame(1, 768, 576);
    negative_ = e2e::Negative(*frame_);
    frameFolder_ = std::make_unique<e2e::PictureFolder>(std::vector<const imaging::Picture*>{frame_.get()});
    negativeFolder_ = std::make_unique<e2e::PictureFolder>(std::vector<const imaging::Picture*>{negative_.get()});
    ASSERT_TRUE(frameFolder_->Written() && negativeFolder_->Written());
    frameSmall_ = testpictures::VtestFrame(1, 320, 240);
    negativeSmall_ = e2e::Negative(*frameSmall_);
    noVideo_ = NoVideoFrame(320, 240);
  }

  void TearDown() override {
    if (IsSkipped() || !started_) return;
    EXPECT_EQ(server_.Stop(), 0) << server_.Output();
  }

  void StartServer(const IPCameraList& cameras) {
    const ServerSettings settings = e2e::DirectModeSettings(kPhone, kPassword, "Cameras");
    ASSERT_TRUE(GetParam() ? server_.StartHeadless(settings, cameras) : server_.Start(settings, cameras));
    started_ = true;
    ASSERT_TRUE(e2e::WaitListening(kStreamPort) && e2e::WaitListening(kCommandPort)) << server_.Output();
  }

  // An orvelo-ipcam on `port` serving `folder`, once it listens.
  static void StartCamera(e2e::ChildProcess& camera, std::uint16_t port, const e2e::PictureFolder& folder,
                          const std::vector<std::string>& more = {}) {
    std::vector<std::string> arguments{"--port", std::to_string(port), "--folder", folder.Path().string(), "--fps", "10"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    ASSERT_TRUE(camera.Start(ORVELO_IPCAM_PATH, arguments));
    ASSERT_TRUE(e2e::WaitListening(port)) << camera.Output();
  }

  // A phone's last picture of camera `camera` (alone, or as the one camera of its mask): how
  // near it is to `expected`, in dB; 0 when the phone got none.
  double LastPicturePsnr(int camera, const imaging::Picture& expected) const {
    const e2e::TempFolder pictures;
    std::vector<std::string> arguments{"--id", kPhone, "--password", kPassword, "--frames", "3",
                                       "--save", pictures.Path().string()};
    if (camera != 0) arguments.insert(arguments.end(), {"--cameras", std::to_string(camera)});
    const auto run = e2e::RunPhone(arguments);
    if (run.exitCode != 0) return 0;
    const auto saved = e2e::ReadPpm(pictures.Path() / ("last-cam" + std::to_string(camera) + ".ppm"));
    if (!saved || saved->Width() != expected.Width() || saved->Height() != expected.Height()) return 0;
    return testpictures::Psnr(expected, *saved);
  }

  // Waits until a phone watching `camera` sees `expected`.
  bool PhoneSees(int camera, const imaging::Picture& expected, int timeoutMs) const {
    return testsupport::WaitUntil([&] { return LastPicturePsnr(camera, expected) >= kMinPsnr; }, timeoutMs);
  }

  std::size_t Occurrences(const std::string& text) const {
    const std::string output = server_.Output();
    std::size_t count = 0;
    for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++count;
    return count;
  }

  std::unique_ptr<imaging::Picture> frame_, negative_, frameSmall_, negativeSmall_, noVideo_;
  std::unique_ptr<e2e::PictureFolder> frameFolder_, negativeFolder_;
  e2e::ServerUnderTest server_;
  bool started_ = false;
};

// Six cameras whose logins are taken and never answered: the server listens while all six wait
// side by side, and a phone gets NO VIDEO frames meanwhile.
TEST_P(CameraRecovery, TheServerServesWhileEveryCamerasLoginHangs) {
  testsupport::SilentPort silent;
  ASSERT_TRUE(silent.Open());
  ASSERT_NO_FATAL_FAILURE(StartServer(e2e::LoopbackCameraList(std::vector<std::uint16_t>(6, silent.Port()))));
  EXPECT_TRUE(testsupport::WaitUntil([&] { return silent.Waiting("GET /login.cgi") == 6; }));
  EXPECT_GE(LastPicturePsnr(0, *noVideo_), kMinPsnr);
}

// Camera 0 is down at the start: camera 1 stays camera 1, camera 0 gives NO VIDEO and says so
// once, and a camera started later on its port is live within the longest pause.
TEST_P(CameraRecovery, ACameraDownAtTheStartKeepsItsPlaceAndIsLiveOnceItAnswers) {
  e2e::ChildProcess second;
  ASSERT_NO_FATAL_FAILURE(StartCamera(second, kSecondPort, *negativeFolder_));
  ASSERT_NO_FATAL_FAILURE(StartServer(e2e::LoopbackCameraList({kFirstPort, kSecondPort})));
  EXPECT_TRUE(PhoneSees(1, *negativeSmall_, 20000));
  EXPECT_GE(LastPicturePsnr(0, *noVideo_), kMinPsnr);

  e2e::ChildProcess first;
  ASSERT_NO_FATAL_FAILURE(StartCamera(first, kFirstPort, *frameFolder_));
  EXPECT_TRUE(PhoneSees(0, *frameSmall_, kBackWithinMs));
  EXPECT_TRUE(PhoneSees(1, *negativeSmall_, 20000));
  EXPECT_EQ(Occurrences("Can not connect to IP camera at server: 127.0.0.1 port number: " + std::to_string(kFirstPort)),
            1u)
      << server_.Output();
}

// A camera that needs a login, stopped and started again on its port (its sessions gone with
// it): the server logs in again and the phone sees the new camera's pictures.
TEST_P(CameraRecovery, ACameraThatNeedsALoginIsLiveAgainAfterARestart) {
  e2e::ChildProcess camera;
  ASSERT_NO_FATAL_FAILURE(StartCamera(camera, kFirstPort, *frameFolder_, {"--require-login"}));
  ASSERT_NO_FATAL_FAILURE(StartServer(e2e::LoopbackCameraList({kFirstPort})));
  ASSERT_TRUE(PhoneSees(0, *frameSmall_, 20000));

  camera.Signal(SIGKILL);
  camera.Wait(5000);
  e2e::ChildProcess restarted;
  ASSERT_NO_FATAL_FAILURE(StartCamera(restarted, kFirstPort, *negativeFolder_, {"--require-login"}));
  EXPECT_TRUE(PhoneSees(0, *negativeSmall_, kBackWithinMs)) << server_.Output();
}

INSTANTIATE_TEST_SUITE_P(Servers, CameraRecovery, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Headless" : "Window"; });

}  // namespace

// A phone on a good camera 0 keeps its frame rate whatever camera 1 does: accept and never
// answer while another phone watches it, while another phone is in standby, while it is
// recorded, or lose its power so that its port drops connection attempts. Each case is measured
// against the same phone on the same server with nobody at camera 1, in the same test; and
// SIGTERM ends the server within 2 s even while camera 1 is recorded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/e2e/network_cameras.h"
#include "tests/e2e/phone_run.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/saved_pictures.h"
#include "tests/e2e/server_under_test.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/wait_until.h"

namespace {

const std::string kPhone = "123456789012345";
const std::string kOtherPhone = "356938035643809";
const std::string kPassword = "e2e-secret";
constexpr std::uint16_t kStreamPort = 7800;
constexpr std::uint16_t kCommandPort = 7801;
constexpr std::uint16_t kGoodPort = 8201;
constexpr std::uint16_t kBadPort = 8202;
// The good phone's frames in each run: a few seconds at the 62 ms floor.
constexpr int kFrames = 48;
// Good enough: far above what a phone got while the window's thread waited for camera 1.
constexpr double kKeptShare = 0.5;

// A port that listens and never accepts, its queue already full: connection attempts to it go
// unanswered, as to a camera without power.
class DroppingPort {
 public:
  bool Open(std::uint16_t port) {
    listener_ = Socket();
    // The camera's own connections outlive it for a while, accepted with both options.
    const int reuse = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEPORT, &reuse, sizeof reuse);
    const sockaddr_in address = Address(port);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 0) != 0) {
      return false;
    }
    // A backlog of 0 holds one connection; the second fills what is left.
    for (int i = 0; i < 2; ++i) {
      const int fd = Socket();
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
      fillers_.push_back(fd);
    }
    return true;
  }
  ~DroppingPort() {
    for (int fd : fillers_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
  }

 private:
  static int Socket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
  static sockaddr_in Address(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  int listener_ = -1;
  std::vector<int> fillers_;
};

// What the other phone does at camera 1 while the good phone streams camera 0.
enum class Other { kWatches, kStandsBy, kRecords };

class BadCamera : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VTEST();
    std::string why;
    if (!e2e::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
  }

  // The server with camera 0 serving recorded frames at 16 a second and camera 1 started with
  // `badOptions`.
  void StartServer(const std::vector<std::string>& badOptions) {
    const auto frame = testpictures::VtestFrame(1, 640, 480);
    const auto negative = e2e::Negative(*frame);
    pictures_ = std::make_unique<e2e::PictureFolder>(std::vector<const imaging::Picture*>{frame.get(), negative.get()});
    ASSERT_TRUE(pictures_->Written());
    ASSERT_TRUE(good_.Start(ORVELO_IPCAM_PATH, {"--port", std::to_string(kGoodPort), "--folder",
                                                pictures_->Path().string(), "--fps", "16"}));
    std::vector<std::string> bad{"--port", std::to_string(kBadPort)};
    bad.insert(bad.end(), badOptions.begin(), badOptions.end());
    ASSERT_TRUE(bad_.Start(ORVELO_IPCAM_PATH, bad));
    ASSERT_TRUE(e2e::WaitListening(kGoodPort) && e2e::WaitListening(kBadPort));
    ServerSettings settings = e2e::DirectModeSettings(kPhone, kPassword, "Cameras");
    settings.PhoneIMEI[1] = kOtherPhone;
    settings.AccessIMEI[1] = 1;
    settings.RecordingCams.reset();
    settings.RecordingFrameRate = 100;
    settings.RecordingPath = recordings_.Path().string() + "/";
    ASSERT_TRUE(server_.Start(settings, e2e::LoopbackCameraList({kGoodPort, kBadPort})));
    ASSERT_TRUE(e2e::WaitListening(kStreamPort) && e2e::WaitListening(kCommandPort)) << server_.Output();
  }

  // The good phone's run on camera 0: its frames per second and its reference's latency.
  void RunGoodPhone(double& fps, double& referenceMs) {
    const auto run = e2e::RunPhone({"--id", kPhone, "--password", kPassword, "--frames", std::to_string(kFrames)});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string message;
    ASSERT_TRUE(e2e::SummaryHolds(run.summary, "frames=" + std::to_string(kFrames), message)) << message;
    fps = std::stod(run.summary.at("fps"));
    referenceMs = std::stod(run.summary.at("ref_latency_ms"));
  }

  // Starts the other phone on camera 1 and waits until it is there.
  void StartOtherPhone(Other what) {
    std::vector<std::string> arguments{"--id", kOtherPhone, "--password", kPassword, "--verbose"};
    std::string ready;
    switch (what) {
      case Other::kWatches:
        arguments.insert(arguments.end(), {"--cameras", "1", "--seconds", "60"});
        ready = "reference camera=1";
        break;
      case Other::kStandsBy:
        arguments.insert(arguments.end(), {"--frames", "1", "--standby", "--standby-seconds", "60"});
        ready = "frame number=0";
        break;
      case Other::kRecords:
        arguments.insert(arguments.end(), {"--frames", "1000", "--command", "NEXTCAM@1", "--command", "STARTRE@3"});
        ready = "frame number=4 ";
        break;
    }
    ASSERT_TRUE(other_.Start(ORVELO_PHONE_PATH, arguments));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return other_.Output().find(ready) != std::string::npos; }, 30000))
        << other_.Output();
  }

  // The good phone alone, then beside the other phone: it keeps its rate and its reference is
  // not held up.
  void ExpectTheGoodPhoneUnaffectedBy(Other what) {
    double aloneFps = 0;
    double aloneReferenceMs = 0;
    ASSERT_NO_FATAL_FAILURE(RunGoodPhone(aloneFps, aloneReferenceMs));
    ASSERT_NO_FATAL_FAILURE(StartOtherPhone(what));
    double fps = 0;
    double referenceMs = 0;
    ASSERT_NO_FATAL_FAILURE(RunGoodPhone(fps, referenceMs));
    std::printf("figures: alone fps=%.2f ref_latency_ms=%.1f; beside camera 1's phone fps=%.2f ref_latency_ms=%.1f\n",
                aloneFps, aloneReferenceMs, fps, referenceMs);
    EXPECT_GE(fps, kKeptShare * aloneFps);
    EXPECT_LT(referenceMs, aloneReferenceMs + 1000.0);
  }

  void TearDown() override {
    if (IsSkipped()) return;
    other_.Signal(SIGKILL);
    other_.Wait(5000);
  }

  e2e::TempFolder recordings_;
  std::unique_ptr<e2e::PictureFolder> pictures_;
  e2e::ChildProcess good_;
  e2e::ChildProcess bad_;
  e2e::ChildProcess other_;
  e2e::ServerUnderTest server_;
};

TEST_F(BadCamera, ThatNeverAnswersWhileAnotherPhoneWatchesIt) {
  ASSERT_NO_FATAL_FAILURE(StartServer({"--slow"}));
  ExpectTheGoodPhoneUnaffectedBy(Other::kWatches);
  EXPECT_EQ(server_.Stop(2000), 0) << server_.Output();
}

TEST_F(BadCamera, ThatNeverAnswersWhileAnotherPhoneStandsBy) {
  ASSERT_NO_FATAL_FAILURE(StartServer({"--slow"}));
  ExpectTheGoodPhoneUnaffectedBy(Other::kStandsBy);
  EXPECT_EQ(server_.Stop(2000), 0) << server_.Output();
}

TEST_F(BadCamera, ThatNeverAnswersWhileItIsRecordedAndSigtermEndsTheServerWithinTwoSeconds) {
  ASSERT_NO_FATAL_FAILURE(StartServer({"--slow"}));
  ExpectTheGoodPhoneUnaffectedBy(Other::kRecords);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(server_.Stop(2000), 0) << server_.Output();
  std::printf("figures: SIGTERM to exit %.0f ms\n",
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

TEST_F(BadCamera, WithoutPowerItsPortDroppingConnectionAttempts) {
  ASSERT_NO_FATAL_FAILURE(StartServer({"--fps", "16"}));
  // The camera was there at the start; now its port takes no connection any more.
  bad_.Signal(SIGKILL);
  bad_.Wait(5000);
  DroppingPort dropping;
  ASSERT_TRUE(dropping.Open(kBadPort)) << std::strerror(errno);
  ExpectTheGoodPhoneUnaffectedBy(Other::kWatches);
  EXPECT_EQ(server_.Stop(2000), 0) << server_.Output();
}

}  // namespace

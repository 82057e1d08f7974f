// The real server with two network cameras, each an orvelo-ipcam program serving one recorded
// frame, watched by orvelo-phone: what the phone decodes is what the camera shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/network_cameras.h"
#include "tests/e2e/phone_run.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/saved_pictures.h"
#include "tests/e2e/server_under_test.h"
#include "tests/imaging/test_pictures.h"

namespace {

using e2e::RunPhone;

const std::string kPhone = "123456789012345";
const std::string kPassword = "e2e-secret";
constexpr std::uint16_t kStreamPort = 7800;
constexpr std::uint16_t kCommandPort = 7801;
constexpr int kSourceFrame = 1;
constexpr double kMinPsnr = 25.0;

// The pictures the cameras serve, at their recorded size and as the phone asks for them; made
// from the recorded frames, so only once they are known to be there.
struct Scenes {
  std::unique_ptr<imaging::Picture> frame = testpictures::VtestFrame(kSourceFrame, 768, 576);
  std::unique_ptr<imaging::Picture> negative = e2e::Negative(*frame);
  std::unique_ptr<imaging::Picture> grey = testpictures::Uniform(768, 576, 128);
  std::unique_ptr<imaging::Picture> frameSmall = testpictures::VtestFrame(kSourceFrame, 320, 240);
  std::unique_ptr<imaging::Picture> negativeSmall = e2e::Negative(*frameSmall);
};

class WatchedCameras : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VTEST();
    std::string why;
    if (!e2e::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
    scenes_.emplace();
  }

  void TearDown() override {
    if (IsSkipped() || !started_) return;
    EXPECT_EQ(server_.Stop(), 0) << server_.Output();
  }

  // The server with one camera per folder, cameras 0, 1, … in that order.
  void StartServer(const std::vector<const e2e::PictureFolder*>& folders, int fps) {
    std::vector<std::filesystem::path> paths;
    for (const auto* folder : folders) {
      ASSERT_TRUE(folder->Written());
      paths.push_back(folder->Path());
    }
    std::string why;
    ASSERT_TRUE(cameras_.Start(paths, fps, why)) << why;
    ASSERT_TRUE(server_.Start(e2e::DirectModeSettings(kPhone, kPassword, "Cameras"), cameras_.List()));
    started_ = true;
    ASSERT_TRUE(e2e::WaitListening(kStreamPort) && e2e::WaitListening(kCommandPort)) << server_.Output();
  }

  e2e::PhoneRun Phone(const e2e::TempFolder& pictures, const std::vector<std::string>& more) const {
    std::vector<std::string> arguments{"--id", kPhone, "--password", kPassword, "--save", pictures.Path().string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunPhone(arguments);
  }

  // PSNR of a picture the phone saved against what it should show.
  static double SavedPsnr(const e2e::TempFolder& pictures, const std::string& name,
                          const imaging::Picture& expected) {
    const auto saved = e2e::ReadPpm(pictures.Path() / name);
    if (!saved || saved->Width() != expected.Width() || saved->Height() != expected.Height()) return 0;
    return testpictures::Psnr(expected, *saved);
  }

  std::optional<Scenes> scenes_;
  e2e::NetworkCameras cameras_;
  e2e::ServerUnderTest server_;
  bool started_ = false;
};

struct WatchCase {
  const char* name;
  std::vector<std::string> arguments;
  // Saved picture → true when it shows camera 1's scene (the negative), false for camera 0's.
  std::map<std::string, bool> pictures;
};

TEST_F(WatchedCameras, PhoneSeesTheCameraItWatches) {
  const e2e::PictureFolder first({scenes_->frame.get()});
  const e2e::PictureFolder second({scenes_->negative.get()});
  StartServer({&first, &second}, 10);

  const WatchCase cases[] = {
      {"camera 0", {"--frames", "20"}, {{"ref-cam0.ppm", false}, {"last-cam0.ppm", false}}},
      // The switch comes after frame 5; the last of 20 frames is the other camera's.
      {"NEXTCAM", {"--frames", "20", "--command", "NEXTCAM@5"}, {{"ref-cam0.ppm", false}, {"last-cam0.ppm", true}}},
      {"both cameras",
       {"--frames", "20", "--cameras", "0,1"},
       {{"ref-cam0.ppm", false}, {"last-cam0.ppm", false}, {"ref-cam1.ppm", true}, {"last-cam1.ppm", true}}},
  };
  for (const WatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const e2e::TempFolder pictures;
    const auto run = Phone(pictures, c.arguments);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* expectation : {"result=ok", "frames=20", "decode_failures=0", "width=320", "height=240"}) {
      std::string message;
      EXPECT_TRUE(e2e::SummaryHolds(run.summary, expectation, message)) << message << "\n" << run.output;
    }
    for (const auto& [name, other] : c.pictures) {
      const imaging::Picture& shown = other ? *scenes_->negativeSmall : *scenes_->frameSmall;
      const imaging::Picture& notShown = other ? *scenes_->frameSmall : *scenes_->negativeSmall;
      const double psnr = SavedPsnr(pictures, name, shown);
      EXPECT_GE(psnr, kMinPsnr) << name;
      EXPECT_LT(SavedPsnr(pictures, name, notShown), kMinPsnr) << name;
      std::printf("figures: %s %s psnr=%.2f dB\n", c.name, name.c_str(), psnr);
    }
    std::printf("figures: %s fps=%s\n", c.name, run.summary.at("fps").c_str());
  }
}

// A camera whose every picture differs from the one before: the phone in standby is woken by
// the server's "MOTION" without ever asking for the stream itself.
TEST_F(WatchedCameras, StandbyEndsWithMotionWhenTheSceneChanges) {
  const e2e::PictureFolder changing({scenes_->frame.get(), scenes_->negative.get(), scenes_->grey.get()});
  StartServer({&changing}, 0);

  const e2e::TempFolder pictures;
  const auto run = Phone(pictures, {"--frames", "5", "--standby", "--standby-seconds", "20", "--resume-frames", "5"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const char* expectation : {"result=ok", "sersby=1", "motion=1", "frames>=10", "decode_failures=0"}) {
    std::string message;
    EXPECT_TRUE(e2e::SummaryHolds(run.summary, expectation, message)) << message << "\n" << run.output;
  }
}

}  // namespace

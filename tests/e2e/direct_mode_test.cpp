#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture/no_video_frame.h"
#include "tests/e2e/phone_run.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/saved_pictures.h"
#include "tests/e2e/server_under_test.h"
#include "tests/imaging/test_pictures.h"

namespace {

using e2e::RunPhone;

const std::string kPhone = "123456789012345";
const std::string kPassword = "e2e-secret";
const std::string kSite = "E2E Site";
constexpr std::uint16_t kStreamPort = 7800;
constexpr std::uint16_t kCommandPort = 7801;

struct PhoneCase {
  const char* name;
  std::vector<std::string> arguments;  // after the right ID, password and a folder for pictures
  int exitCode;
  std::vector<std::string> summary;    // expectations such as "frames=20" or "frames>=10"
};

void PrintTo(const PhoneCase& c, std::ostream* os) { *os << c.name; }

// The server without cameras, in direct mode, in a network namespace of the test's own.
class DirectMode : public ::testing::TestWithParam<PhoneCase> {
 protected:
  void SetUp() override {
    std::string why;
    if (!e2e::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(server_.Start(e2e::DirectModeSettings(kPhone, kPassword, kSite)));
    ASSERT_TRUE(e2e::WaitListening(kStreamPort) && e2e::WaitListening(kCommandPort)) << server_.Output();
  }

  void TearDown() override {
    if (IsSkipped()) return;
    EXPECT_EQ(server_.Stop(), 0) << server_.Output();
  }

  std::vector<std::string> PhoneArguments(const std::vector<std::string>& more) const {
    std::vector<std::string> arguments{"--id", kPhone, "--password", kPassword, "--save", pictures_.Path().string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

  // Every picture the phone saved is the NO VIDEO picture, decoded.
  void ExpectNoVideoPictures() const {
    const auto expected = NoVideoFrame(320, 240);
    ASSERT_TRUE(expected);
    for (const char* name : {"ref-cam0.ppm", "last-cam0.ppm"}) {
      const auto picture = e2e::ReadPpm(pictures_.Path() / name);
      ASSERT_TRUE(picture) << name;
      ASSERT_EQ(picture->Width(), 320);
      ASSERT_EQ(picture->Height(), 240);
      EXPECT_GT(testpictures::Psnr(*expected, *picture), 25.0) << name;
    }
  }

  e2e::ServerUnderTest server_;
  e2e::TempFolder pictures_;
};

TEST_P(DirectMode, PhoneSeesWhatItAsked) {
  const PhoneCase& c = GetParam();
  const auto run = RunPhone(PhoneArguments(c.arguments));
  ASSERT_EQ(run.exitCode, c.exitCode) << run.output;
  for (const std::string& expectation : c.summary) {
    std::string message;
    EXPECT_TRUE(e2e::SummaryHolds(run.summary, expectation, message)) << message << "\n" << run.output;
  }
  if (c.exitCode == 0) ExpectNoVideoPictures();

  // Whatever the phone did, the server serves the next one.
  const auto next = RunPhone(PhoneArguments({"--frames", "3"}));
  EXPECT_EQ(next.exitCode, 0) << next.output;
}

const PhoneCase kCases[] = {
    {"WrongPasswordEndsBothChannels",
     {"--password", "not-the-password"},
     3,
     {"result=wrong-password", "command_closed=1", "stream_closed=1"}},
    {"UnknownPhoneIsNotReady", {"--id", "999999999999999"}, 1, {"result=not-ready"}},
    {"RightPasswordStreamsNoVideoThatDecodes",
     {"--frames", "20", "--size", "320x240"},
     0,
     {"result=ok", "site=" + kSite, "references=1", "frames=20", "decode_failures=0", "width=320",
      "height=240", "bytes>=1000"}},
    // With no camera at all, several cameras get their NO VIDEO references, and the frame loop
    // has nothing to send: the server ends the conversation.
    {"SeveralCamerasWithoutAnyGetReferencesOnly",
     {"--cameras", "0,2", "--frames", "1"},
     1,
     {"result=failed", "references=2", "frames=0", "decode_failures=0"}},
    {"CameraSwitchesAreAccepted",
     {"--frames", "12", "--command", "NEXTCAM@3", "--command", "PREVCAM@6", "--command", "PREVCAM@9"},
     0,
     {"result=ok", "commands=3", "frames=12", "decode_failures=0"}},
    {"StandbyIsAnsweredAndEndedByStream",
     {"--frames", "5", "--standby", "--wake-after-ms", "300", "--resume-frames", "5"},
     0,
     {"result=ok", "sersby=1", "motion=1", "frames>=10", "decode_failures=0"}},
};

INSTANTIATE_TEST_SUITE_P(Server, DirectMode, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

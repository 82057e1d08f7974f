#include <memory>

#include "shell/dialogs/encoding_quality_dlg.h"
#include "shell/dialogs/motion_detection_dlg.h"
#include "tests/dialogs/command_fixture.h"
#include "tests/support/replay_capture_device.h"

namespace {

class TrackbarDialogs : public dialogtest::CommandTest {};

using resources::IDOK;
constexpr int kQuality = resources::IDC_ENCODING_QUALITY;
constexpr int kSensitivity = resources::IDC_MOTION_SENSITIVITY;

class TrackbarPosition : public dialogtest::CommandTest,
                         public ::testing::WithParamInterface<int> {};

// The trackbar runs from 0 to 100 and starts at the setting; OK stores where the user left it.
TEST_P(TrackbarPosition, EncodingQualityTakesTheThumbPosition) {
  const int pos = GetParam();
  screen.WhenModal(resources::IDD_ENCODING_QUALITY, [&](ui::ScriptedUser& user) {
    const ui::Control& bar = user.Window().Item(kQuality);
    EXPECT_EQ(user.Window().GetWindowText(), "Encoding quality");
    EXPECT_EQ(bar.GetRangeMin(), 0);
    EXPECT_EQ(bar.GetRangeMax(), 100);
    EXPECT_EQ(bar.GetPos(), original.EncodingQuality);
    ASSERT_TRUE(user.DragThumb(kQuality, pos));
    user.Click(IDOK);
  });
  EXPECT_TRUE(RunEncodingQualityCommand(settings, save));
  const std::string expected = Expected([&](ServerSettings& s) { s.EncodingQuality = pos; });
  EXPECT_EQ(calls, std::vector<std::string>{"save"});
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(storetest::Describe(settings), expected);
}

// The sensitivity goes into the record and into every camera of the table, and the cameras
// hold it already when the record is saved.
TEST_P(TrackbarPosition, MotionSensitivityReachesEveryCamera) {
  const int pos = GetParam();
  CameraTable cameras;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(cameras.AddCamera(
        std::make_unique<CReplayCaptureDevice>(std::vector<std::unique_ptr<imaging::Picture>>{})));
  }
  auto sensitivities = [&] {
    std::vector<int> values;
    for (int i = 0; i < cameras.CameraCount(); ++i) {
      cameras.WithCamera(i, [&](CCaptureDevice& camera) {
        values.push_back(camera.m_motionSensitivity);
      });
    }
    return values;
  };
  const std::vector<int> before = sensitivities();
  std::vector<int> atSave;
  screen.WhenModal(resources::IDD_MOTION_DETECTION, [&](ui::ScriptedUser& user) {
    const ui::Control& bar = user.Window().Item(kSensitivity);
    EXPECT_EQ(user.Window().GetWindowText(), "Motion detection sensitivity");
    EXPECT_EQ(bar.GetRangeMin(), 0);
    EXPECT_EQ(bar.GetRangeMax(), 100);
    EXPECT_EQ(bar.GetPos(), original.MotionDetectionSensibility);
    ASSERT_TRUE(user.DragThumb(kSensitivity, pos));
    user.Click(IDOK);
  });
  EXPECT_TRUE(RunMotionDetectionCommand(settings, cameras, [&](const SettingsChange& change) {
    save(change);
    atSave = sensitivities();
  }));
  const std::string expected =
      Expected([&](ServerSettings& s) { s.MotionDetectionSensibility = pos; });
  EXPECT_EQ(calls, std::vector<std::string>{"save"});
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(storetest::Describe(settings), expected);
  EXPECT_EQ(atSave, std::vector<int>(3, pos));
  EXPECT_EQ(sensitivities(), std::vector<int>(3, pos));
  EXPECT_NE(before, atSave);
}

INSTANTIATE_TEST_SUITE_P(Ends, TrackbarPosition, ::testing::Values(0, 67, 100));

// Without cameras the sensitivity is still stored and saved.
TEST_F(TrackbarDialogs, MotionSensitivityWithNoCamera) {
  CameraTable cameras;
  screen.WhenModal(resources::IDD_MOTION_DETECTION, [&](ui::ScriptedUser& user) {
    user.DragThumb(kSensitivity, 12);
    user.PressEnter();
  });
  EXPECT_TRUE(RunMotionDetectionCommand(settings, cameras, save));
  EXPECT_EQ(saved, Expected([](ServerSettings& s) { s.MotionDetectionSensibility = 12; }));
}

}  // namespace

#include <memory>

#include "shell/dialogs/encoding_quality_dlg.h"
#include "shell/dialogs/motion_detection_dlg.h"
#include "tests/dialogs/command_fixture.h"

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

// The sensitivity goes into the record, which is saved.
TEST_P(TrackbarPosition, MotionSensitivityTakesTheThumbPosition) {
  const int pos = GetParam();
  screen.WhenModal(resources::IDD_MOTION_DETECTION, [&](ui::ScriptedUser& user) {
    const ui::Control& bar = user.Window().Item(kSensitivity);
    EXPECT_EQ(user.Window().GetWindowText(), "Motion detection sensitivity");
    EXPECT_EQ(bar.GetRangeMin(), 0);
    EXPECT_EQ(bar.GetRangeMax(), 100);
    EXPECT_EQ(bar.GetPos(), original.MotionDetectionSensibility);
    ASSERT_TRUE(user.DragThumb(kSensitivity, pos));
    user.Click(IDOK);
  });
  EXPECT_TRUE(RunMotionDetectionCommand(settings, save));
  const std::string expected =
      Expected([&](ServerSettings& s) { s.MotionDetectionSensibility = pos; });
  EXPECT_EQ(calls, std::vector<std::string>{"save"});
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(storetest::Describe(settings), expected);
}

INSTANTIATE_TEST_SUITE_P(Ends, TrackbarPosition, ::testing::Values(0, 67, 100));

// Enter is OK too.
TEST_F(TrackbarDialogs, MotionSensitivityTakenWithEnter) {
  screen.WhenModal(resources::IDD_MOTION_DETECTION, [&](ui::ScriptedUser& user) {
    user.DragThumb(kSensitivity, 12);
    user.PressEnter();
  });
  EXPECT_TRUE(RunMotionDetectionCommand(settings, save));
  EXPECT_EQ(saved, Expected([](ServerSettings& s) { s.MotionDetectionSensibility = 12; }));
}

}  // namespace

#include "shell/dialogs/max_framerate_dlg.h"
#include "tests/dialogs/command_fixture.h"

namespace {

class FrameRateDialog : public dialogtest::CommandTest {};

using resources::IDCANCEL;
using resources::IDOK;
constexpr int kRate = resources::IDC_MAX_FRAMERATE;

// What the box shows when the dialog opens on a stored interval.
std::string ShownFor(int intervalMs, ui::ScriptedRenderer& screen, ServerSettings& settings) {
  settings.MaxFrameRate = intervalMs;
  std::string shown;
  screen.WhenModal(resources::IDD_MAX_FRAMERATE, [&](ui::ScriptedUser& user) {
    shown = user.Window().GetDlgItemText(kRate);
    user.Click(IDCANCEL);
  });
  RunMaxFrameRateCommand(settings, [](const SettingsChange&) {});
  return shown;
}

struct RateCase {
  const char* typed;
  int storedMs;
};

class FrameRateEntry : public dialogtest::CommandTest,
                       public ::testing::WithParamInterface<RateCase> {};

// Frames per second in, milliseconds between frames stored (integer division), and the same
// frames per second shown when the dialog opens again.
TEST_P(FrameRateEntry, IsStoredAsAnIntervalAndShownAgain) {
  const RateCase& c = GetParam();
  screen.WhenModal(resources::IDD_MAX_FRAMERATE, [&](ui::ScriptedUser& user) {
    EXPECT_EQ(user.Window().GetWindowText(), "Max Frame Rate");
    ASSERT_TRUE(user.Type(kRate, c.typed));
    user.Click(IDOK);
  });
  EXPECT_TRUE(RunMaxFrameRateCommand(settings, save));
  const std::string expected = Expected([&](ServerSettings& s) { s.MaxFrameRate = c.storedMs; });
  EXPECT_EQ(calls, std::vector<std::string>{"save"});
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(settings.MaxFrameRate, c.storedMs);
  EXPECT_EQ(ShownFor(settings.MaxFrameRate, screen, settings), c.typed);
}

INSTANTIATE_TEST_SUITE_P(Table, FrameRateEntry,
                         ::testing::Values(RateCase{"3", 333}, RateCase{"7", 142},
                                           RateCase{"10", 100}, RateCase{"16", 62}));

struct RefusedCase {
  const char* typed;
  const char* message;
};

class FrameRateRefused : public dialogtest::CommandTest,
                         public ::testing::WithParamInterface<RefusedCase> {};

// Out of range or empty: the standard text, the dialog stays open on the box, and the Cancel
// that follows changes nothing.
TEST_P(FrameRateRefused, ShowsTheStandardTextAndKeepsTheDialogOpen) {
  const RefusedCase& c = GetParam();
  screen.WhenModal(resources::IDD_MAX_FRAMERATE, [&](ui::ScriptedUser& user) {
    ASSERT_TRUE(user.Type(kRate, c.typed));
    user.Click(IDOK);
    ASSERT_TRUE(user.IsOpen());
    EXPECT_EQ(user.Window().GetFocusId(), kRate);
    user.Click(IDCANCEL);
  });
  EXPECT_FALSE(RunMaxFrameRateCommand(settings, save));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, c.message);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(storetest::Describe(settings), Unchanged());
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameRateRefused,
    ::testing::Values(RefusedCase{"2", "Please enter an integer between 3 and 16."},
                      RefusedCase{"17", "Please enter an integer between 3 and 16."},
                      RefusedCase{"0", "Please enter an integer between 3 and 16."},
                      RefusedCase{"", "Please enter an integer."}));

// The box takes digits only, so signs and letters never reach it. OK on what it shows stores
// the interval of that rate: 101 ms shows as 9 frames per second and comes back as 111 ms.
TEST_F(FrameRateDialog, FrameRateBoxTakesDigitsOnly) {
  ASSERT_EQ(original.MaxFrameRate, 101);
  screen.WhenModal(resources::IDD_MAX_FRAMERATE, [&](ui::ScriptedUser& user) {
    EXPECT_FALSE(user.Type(kRate, "-5"));
    EXPECT_FALSE(user.Type(kRate, "1O"));
    EXPECT_EQ(user.Window().GetDlgItemText(kRate), "9");
    user.Click(IDOK);
  });
  EXPECT_TRUE(RunMaxFrameRateCommand(settings, save));
  EXPECT_EQ(settings.MaxFrameRate, 111);
}

// Intervals that no frame rate of the dialog maps to are shown as they divide: a long interval
// as 0 frames per second (which OK refuses), and one of 0 ms or less, which has no rate at all,
// as an empty box.
TEST_F(FrameRateDialog, StoredIntervalsOutsideTheTableAreShownAsTheyDivide) {
  EXPECT_EQ(ShownFor(62, screen, settings), "16");
  EXPECT_EQ(ShownFor(1, screen, settings), "1000");
  EXPECT_EQ(ShownFor(1001, screen, settings), "0");
  EXPECT_EQ(ShownFor(0, screen, settings), "");
  EXPECT_EQ(ShownFor(-100, screen, settings), "");
}

}  // namespace

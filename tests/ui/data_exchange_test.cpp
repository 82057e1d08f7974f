#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/recording_message_boxes.h"
#include "tests/ui/example_dialogs.h"
#include "ui/scripted_renderer.h"

namespace {

using resources::IDCANCEL;
using resources::IDOK;

struct PortCase {
  const char* typed;
  bool accepted;
  const char* message;  // the box shown when refused
};

class PortEntry : public ::testing::TestWithParam<PortCase> {};

// A refused value shows the standard text, moves the focus to its box and keeps the dialog
// open with the user's entry; an accepted one ends the dialog with the value taken.
TEST_P(PortEntry, IsTakenOrRefusedWithTheStandardText) {
  const PortCase& c = GetParam();
  ui::ScriptedRenderer screen;
  testsupport::RecordingMessageBoxes boxes;
  uitest::ExamplePortsDialog dialog;
  bool openAfterOk = false;
  screen.WhenModal(resources::IDD_SERVER_PORTS, [&](ui::ScriptedUser& user) {
    EXPECT_EQ(user.Window().GetDlgItemText(1039), "7800");
    ASSERT_TRUE(user.Type(1041, c.typed));
    user.Click(IDOK);
    openAfterOk = user.IsOpen();
    if (openAfterOk) {
      EXPECT_EQ(user.Window().GetFocusId(), 1041);
      EXPECT_EQ(user.Window().GetDlgItemText(1041), c.typed);
      user.Click(IDCANCEL);
    }
  });
  const int result = dialog.DoModal();
  EXPECT_TRUE(screen.Unexpected().empty());
  EXPECT_EQ(openAfterOk, !c.accepted);
  if (c.accepted) {
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(dialog.command, std::stoi(c.typed));
  } else {
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, c.message);
    EXPECT_EQ(boxes.Shown()[0].icon, platform::MessageIcon::Warning);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ports, PortEntry,
    ::testing::Values(PortCase{"1", true, ""}, PortCase{"65535", true, ""},
                      PortCase{" 8080 ", true, ""}, PortCase{"+7", true, ""},
                      PortCase{"0", false, "Please enter an integer between 1 and 65535."},
                      PortCase{"65536", false, "Please enter an integer between 1 and 65535."},
                      PortCase{"-1", false, "Please enter an integer between 1 and 65535."},
                      PortCase{"", false, "Please enter an integer."},
                      PortCase{"80a", false, "Please enter an integer."},
                      PortCase{"8 0", false, "Please enter an integer."},
                      PortCase{"99999999999", false, "Please enter an integer."}));

TEST(DataExchange, FirstRefusedFieldStopsTheExchange) {
  ui::ScriptedRenderer screen;
  testsupport::RecordingMessageBoxes boxes;
  uitest::ExamplePortsDialog dialog;
  screen.WhenModal(resources::IDD_SERVER_PORTS, [&](ui::ScriptedUser& user) {
    user.Type(1039, "x");
    user.Type(1041, "0");
    user.Click(IDOK);
    EXPECT_EQ(user.Window().GetFocusId(), 1039);
    user.PressEscape();
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Please enter an integer.");
  EXPECT_EQ(dialog.streaming, 7800);
  EXPECT_EQ(dialog.command, 7801);
}

TEST(DataExchange, MaxCharsLimitsTypingAndRefusesLongerStoredText) {
  ui::ScriptedRenderer screen;
  testsupport::RecordingMessageBoxes boxes;
  uitest::ExamplePasswordDialog dialog;
  const std::string sixtyFive(65, 'p');

  // Typed text stops at the limit the exchange set.
  screen.WhenModal(resources::IDD_SERVER_PASSWORD, [&](ui::ScriptedUser& user) {
    EXPECT_EQ(user.Window().Item(1040).GetLimitText(), 64);
    user.Type(1040, sixtyFive);
    user.PressEnter();
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.password, sixtyFive.substr(0, 64));
  EXPECT_EQ(boxes.Count(), 0u);

  // A longer text that came from elsewhere is shown whole and refused.
  dialog.password = sixtyFive;
  screen.WhenModal(resources::IDD_SERVER_PASSWORD, [&](ui::ScriptedUser& user) {
    EXPECT_EQ(user.Window().GetDlgItemText(1040), sixtyFive);
    user.PressEnter();
    EXPECT_TRUE(user.IsOpen());
    user.PressEscape();
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Please enter no more than 64 characters.");
}

TEST(DataExchange, CharactersAreCountedNotBytes) {
  EXPECT_EQ(ui::CharacterCount("abc"), 3);
  EXPECT_EQ(ui::CharacterCount("\xC3\xA9t\xC3\xA9"), 3);  // "été"
}

// Each field of an address keeps what was typed; at OK a field above 255 is refused with a text
// that names it, the focus on the address, the entry kept; in range, the address is taken.
TEST(DataExchange, AnAddressFieldAbove255IsRefusedAtOk) {
  struct Case {
    const char* typed;
    const char* message;  // empty when taken
    std::uint32_t taken;
  };
  const Case cases[] = {
      {"10.1.2.3", "", 0x0A010203},
      {"255.255.255.255", "", 0xFFFFFFFF},
      {"010.0..7", "", 0x0A000007},
      {"256.0.0.1", "256 is not a valid entry. Please specify a value between 0 and 255.", 0},
      {"1.2.3.999", "999 is not a valid entry. Please specify a value between 0 and 255.", 0},
      {"300.400.1.1", "300 is not a valid entry. Please specify a value between 0 and 255.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ui::ScriptedRenderer screen;
    testsupport::RecordingMessageBoxes boxes;
    uitest::GalleryDialog dialog;
    dialog.address = 0x7F000001;
    ASSERT_TRUE(screen.Start(dialog));
    ui::ScriptedUser user = screen.User(dialog);
    ASSERT_TRUE(user.Type(uitest::kGalleryAddress, c.typed));
    const bool taken = dialog.UpdateData(true);
    EXPECT_EQ(taken, std::string(c.message).empty());
    if (taken) {
      EXPECT_EQ(dialog.address, c.taken);
      EXPECT_EQ(boxes.Count(), 0u);
      continue;
    }
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, c.message);
    EXPECT_EQ(dialog.GetFocusId(), uitest::kGalleryAddress);
    EXPECT_EQ(dialog.address, 0x7F000001u);
    const auto kept = dialog.Item(uitest::kGalleryAddress).GetAddressFields();
    EXPECT_GT(*std::max_element(kept.begin(), kept.end()), 255);  // as typed, not cut to 255
  }
}

TEST(DataExchange, RadioGroupAndAddressRoundTrip) {
  ui::ScriptedRenderer screen;
  uitest::GalleryDialog dialog;
  dialog.relayUse = 1;
  dialog.address = 0x7F000001;
  screen.WhenModal(uitest::kGalleryTemplate, [&](ui::ScriptedUser& user) {
    ui::Dialog& w = user.Window();
    EXPECT_EQ(w.IsDlgButtonChecked(uitest::kGalleryRadioYes), ui::BST_CHECKED);
    EXPECT_EQ(w.IsDlgButtonChecked(uitest::kGalleryRadioNo), ui::BST_UNCHECKED);
    user.Click(uitest::kGalleryRadioNo);
    EXPECT_EQ(w.IsDlgButtonChecked(uitest::kGalleryRadioYes), ui::BST_UNCHECKED);
    user.Type(uitest::kGalleryAddress, "192.168..7");
    EXPECT_TRUE(w.UpdateData(true));
    w.EndDialog(IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.relayUse, 0);
  EXPECT_EQ(dialog.address, 0xC0A80007u);
}

}  // namespace

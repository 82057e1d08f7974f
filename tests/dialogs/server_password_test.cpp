#include "resources/dialog_template.h"
#include "shell/dialogs/server_password_dlg.h"
#include "tests/dialogs/command_fixture.h"

namespace {

class PasswordDialog : public dialogtest::CommandTest {};

using resources::IDCANCEL;
using resources::IDOK;
constexpr int kPassword = resources::IDC_SERVER_PASSWORD;
constexpr int kVerify = resources::IDC_VERIFY_PASSWORD;
constexpr const char* kMismatch = "Password do not verify.";

struct PasswordCase {
  const char* name;
  const char* password;  // typed into the first box; nullptr leaves it as shown
  const char* verify;    // typed into the second box; nullptr leaves it as shown
  bool verifies;
};

class ServerPassword : public dialogtest::CommandTest,
                       public ::testing::WithParamInterface<PasswordCase> {};

// Both boxes start with the current password. Equal entries are stored and the whole record is
// saved; entries that differ in any way, letter case included, are refused with a warning and
// the dialog stays open, and cancelling it then stores nothing.
TEST_P(ServerPassword, EqualEntriesAreSavedOthersRefused) {
  const PasswordCase& c = GetParam();
  screen.WhenModal(resources::IDD_SERVER_PASSWORD, [&](ui::ScriptedUser& user) {
    EXPECT_EQ(user.Window().GetWindowText(), "Server password");
    EXPECT_EQ(user.Window().GetDlgItemText(kPassword), original.ServerPassword);
    EXPECT_EQ(user.Window().GetDlgItemText(kVerify), original.ServerPassword);
    if (c.password) {
      ASSERT_TRUE(user.Type(kPassword, c.password));
    }
    if (c.verify) {
      ASSERT_TRUE(user.Type(kVerify, c.verify));
    }
    user.Click(IDOK);
    if (c.verifies) return;
    ASSERT_TRUE(user.IsOpen());
    user.Click(IDCANCEL);
  });
  const bool taken = RunServerPasswordCommand(settings, save);

  if (!c.verifies) {
    EXPECT_FALSE(taken);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, kMismatch);
    EXPECT_EQ(boxes.Shown()[0].icon, platform::MessageIcon::Warning);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(storetest::Describe(settings), Unchanged());
    return;
  }
  const std::string expected = Expected([&](ServerSettings& s) {
    if (c.password) s.ServerPassword = c.password;
  });
  EXPECT_TRUE(taken);
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(calls, std::vector<std::string>{"save"});  // saved, and no restart asked for
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(storetest::Describe(settings), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerPassword,
    ::testing::Values(PasswordCase{"OkWithoutTyping", nullptr, nullptr, true},
                      PasswordCase{"NewPassword", "Open Sesame 7", "Open Sesame 7", true},
                      PasswordCase{"EmptyPassword", "", "", true},
                      PasswordCase{"DifferInLetterCase", "Secret", "secret", false},
                      PasswordCase{"OnlyFirstBoxChanged", "Secret", nullptr, false},
                      PasswordCase{"OnlySecondBoxChanged", nullptr, "Secret", false},
                      PasswordCase{"TrailingBlank", "Secret", "Secret ", false}),
    [](const ::testing::TestParamInfo<PasswordCase>& info) {
      return std::string(info.param.name);
    });

// After the warning the user types the verification again and OK takes the password.
TEST_F(PasswordDialog, MismatchCanBeCorrectedBeforeOk) {
  screen.WhenModal(resources::IDD_SERVER_PASSWORD, [&](ui::ScriptedUser& user) {
    user.Type(kPassword, "Kestrel");
    user.Type(kVerify, "kestrel");
    user.PressEnter();
    ASSERT_TRUE(user.IsOpen());
    user.Type(kVerify, "Kestrel");
    user.PressEnter();
  });
  EXPECT_TRUE(RunServerPasswordCommand(settings, save));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, kMismatch);
  EXPECT_EQ(saved, Expected([](ServerSettings& s) { s.ServerPassword = "Kestrel"; }));
}

// Both boxes mask what is typed and stop at 64 characters, so a 64-character password verifies.
TEST_F(PasswordDialog, BothBoxesAreMaskedAndTakeAtMost64Characters) {
  const std::string typed(70, 'k');
  screen.WhenModal(resources::IDD_SERVER_PASSWORD, [&](ui::ScriptedUser& user) {
    for (int id : {kPassword, kVerify}) {
      EXPECT_TRUE(user.Window().Item(id).HasStyle(resources::style::kPassword));
      EXPECT_EQ(user.Window().Item(id).GetLimitText(), 64);
      user.Type(id, typed);
    }
    user.Click(IDOK);
  });
  EXPECT_TRUE(RunServerPasswordCommand(settings, save));
  EXPECT_EQ(settings.ServerPassword, typed.substr(0, 64));
}

}  // namespace

#include <functional>
#include <memory>

#include "resources/dialog_template.h"
#include "shell/dialogs/access_settings_command.h"
#include "shell/dialogs/encoding_quality_dlg.h"
#include "shell/dialogs/max_framerate_dlg.h"
#include "shell/dialogs/motion_detection_dlg.h"
#include "shell/dialogs/server_password_dlg.h"
#include "shell/dialogs/server_port_dlg.h"
#include "tests/dialogs/command_fixture.h"

namespace {

class AboutBox : public dialogtest::CommandTest {};

using resources::IDCANCEL;
using resources::IDOK;

enum class Leave { CancelButton, Escape, CloseBox };

struct CommandCase {
  const char* name;
  int templateId;
  // Changes every value the dialog shows, as a user about to change their mind would.
  std::function<void(ui::ScriptedUser&)> edit;
  std::function<bool(ServerSettings&, const SaveSettingsCallback&, const RestartServerCallback&)> run;
};

const CommandCase kCommands[] = {
    {"ServerPorts", resources::IDD_SERVER_PORTS,
     [](ui::ScriptedUser& u) {
       EXPECT_TRUE(u.Type(resources::IDC_SERVER_PORT, "1234"));
       EXPECT_TRUE(u.Type(resources::IDC_SERVER_CMD_PORT, "1235"));
     },
     [](ServerSettings& s, const SaveSettingsCallback& save,
        const RestartServerCallback& restart) { return RunServerPortsCommand(s, save, restart); }},
    {"ServerPassword", resources::IDD_SERVER_PASSWORD,
     [](ui::ScriptedUser& u) {
       EXPECT_TRUE(u.Type(resources::IDC_SERVER_PASSWORD, "changed"));
       EXPECT_TRUE(u.Type(resources::IDC_VERIFY_PASSWORD, "changed"));
     },
     [](ServerSettings& s, const SaveSettingsCallback& save,
        const RestartServerCallback&) { return RunServerPasswordCommand(s, save); }},
    {"EncodingQuality", resources::IDD_ENCODING_QUALITY,
     [](ui::ScriptedUser& u) {
       EXPECT_TRUE(u.DragThumb(resources::IDC_ENCODING_QUALITY, 3));
     },
     [](ServerSettings& s, const SaveSettingsCallback& save,
        const RestartServerCallback&) { return RunEncodingQualityCommand(s, save); }},
    {"MotionDetection", resources::IDD_MOTION_DETECTION,
     [](ui::ScriptedUser& u) {
       EXPECT_TRUE(u.DragThumb(resources::IDC_MOTION_SENSITIVITY, 97));
     },
     [](ServerSettings& s, const SaveSettingsCallback& save,
        const RestartServerCallback&) { return RunMotionDetectionCommand(s, save); }},
    {"MaxFrameRate", resources::IDD_MAX_FRAMERATE,
     [](ui::ScriptedUser& u) { EXPECT_TRUE(u.Type(resources::IDC_MAX_FRAMERATE, "4")); },
     [](ServerSettings& s, const SaveSettingsCallback& save,
        const RestartServerCallback&) { return RunMaxFrameRateCommand(s, save); }},
    {"AccessSettings", resources::IDD_ACCESS_SETTINGS,
     [](ui::ScriptedUser& u) {
       EXPECT_TRUE(u.Type(resources::IDC_PHONE_ID[0], "1234567"));
       EXPECT_TRUE(u.Type(resources::IDC_USER_NAME[2], "changed"));
       EXPECT_TRUE(u.Type(resources::IDC_LOCATION, "changed"));
       EXPECT_TRUE(u.Click(resources::IDC_PC_ACCESS[1]));
       EXPECT_TRUE(u.Click(resources::IDC_ROUTER_NO));
     },
     [](ServerSettings& s, const SaveSettingsCallback& save,
        const RestartServerCallback& restart) { return RunAccessSettingsCommand(s, save, restart); }},
};

struct CancelCase {
  const CommandCase* command;
  Leave leave;
};

std::string CaseName(const ::testing::TestParamInfo<CancelCase>& info) {
  static const char* const kLeave[] = {"CancelButton", "Escape", "CloseBox"};
  return std::string(info.param.command->name) + "_" + kLeave[static_cast<int>(info.param.leave)];
}

std::vector<CancelCase> AllCancelCases() {
  std::vector<CancelCase> cases;
  for (const CommandCase& command : kCommands) {
    for (Leave leave : {Leave::CancelButton, Leave::Escape, Leave::CloseBox}) {
      cases.push_back({&command, leave});
    }
  }
  return cases;
}

class LeavingWithoutOk : public dialogtest::CommandTest,
                         public ::testing::WithParamInterface<CancelCase> {};

// Whatever was changed in the dialog, leaving it any way but OK changes no setting, saves
// nothing and restarts nothing.
TEST_P(LeavingWithoutOk, ChangesNothing) {
  const CancelCase& c = GetParam();
  screen.WhenModal(c.command->templateId, [&](ui::ScriptedUser& user) {
    c.command->edit(user);
    switch (c.leave) {
      case Leave::CancelButton: user.Click(IDCANCEL); break;
      case Leave::Escape: user.PressEscape(); break;
      case Leave::CloseBox: user.CloseBox(); break;
    }
    EXPECT_FALSE(user.IsOpen());
    EXPECT_EQ(user.Result(), IDCANCEL);
  });
  EXPECT_FALSE(c.command->run(settings, save, restart));
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(storetest::Describe(settings), Unchanged());
}

INSTANTIATE_TEST_SUITE_P(AllDialogs, LeavingWithoutOk, ::testing::ValuesIn(AllCancelCases()),
                         CaseName);

// The About box shows the program's icon and version and closes with OK or Escape.
TEST_F(AboutBox, AboutShowsIconAndVersion) {
  for (bool ok : {true, false}) {
    screen.WhenModal(resources::IDD_ABOUTBOX, [&](ui::ScriptedUser& user) {
      const ui::Dialog& about = user.Window();
      EXPECT_EQ(about.GetWindowText(), "About Orvelo Server");
      bool versionShown = false;
      bool iconShown = false;
      for (const auto& control : about.Controls()) {
        versionShown |= control->Kind() == resources::ControlKind::Static &&
                        control->GetText() == "Orvelo Server Version 4.05.08";
        iconShown |= control->Kind() == resources::ControlKind::Picture &&
                     control->GetPicture().image != nullptr;
      }
      EXPECT_TRUE(versionShown);
      EXPECT_TRUE(iconShown);
      EXPECT_EQ(about.GetDefaultButton(), IDOK);
      if (ok) user.Click(IDOK);
      else user.PressEscape();
      EXPECT_FALSE(user.IsOpen());
    });
    RunAboutCommand();
  }
  EXPECT_EQ(storetest::Describe(settings), Unchanged());
}

}  // namespace

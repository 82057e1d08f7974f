#include "shell/dialogs/server_port_dlg.h"
#include "tests/dialogs/command_fixture.h"

namespace {

class PortsDialog : public dialogtest::CommandTest {};

using resources::IDCANCEL;
using resources::IDOK;
constexpr int kStreaming = resources::IDC_SERVER_PORT;
constexpr int kCommand = resources::IDC_SERVER_CMD_PORT;

struct PortCase {
  const char* name;
  const char* streaming;  // typed into the streaming box; nullptr leaves it as shown
  const char* command;
  const char* refusal;    // the box shown on OK; nullptr when the ports are taken
  int refusedBox;         // where the focus goes when refused
};

class ServerPorts : public dialogtest::CommandTest,
                    public ::testing::WithParamInterface<PortCase> {};

// Taken ports are saved with the rest of the record and the server restarts after the save, on
// every OK. A refused port shows the standard text, keeps the dialog open on its box, and the
// Cancel that follows leaves everything as it was.
TEST_P(ServerPorts, OkSavesAndRestartsOrTheValueIsRefused) {
  const PortCase& c = GetParam();
  screen.WhenModal(resources::IDD_SERVER_PORTS, [&](ui::ScriptedUser& user) {
    EXPECT_EQ(user.Window().GetWindowText(), "Server ports");
    EXPECT_EQ(user.Window().GetDlgItemText(kStreaming), std::to_string(original.ServerPort));
    EXPECT_EQ(user.Window().GetDlgItemText(kCommand), std::to_string(original.ServerCmdPort));
    if (c.streaming) {
      ASSERT_TRUE(user.Type(kStreaming, c.streaming));
    }
    if (c.command) {
      ASSERT_TRUE(user.Type(kCommand, c.command));
    }
    user.Click(IDOK);
    if (!c.refusal) return;
    ASSERT_TRUE(user.IsOpen());
    EXPECT_EQ(user.Window().GetFocusId(), c.refusedBox);
    user.Click(IDCANCEL);
  });
  const bool taken = RunServerPortsCommand(settings, save, restart);

  if (c.refusal) {
    EXPECT_FALSE(taken);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, c.refusal);
    EXPECT_EQ(boxes.Shown()[0].icon, platform::MessageIcon::Warning);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(storetest::Describe(settings), Unchanged());
    return;
  }
  const std::string expected = Expected([&](ServerSettings& s) {
    if (c.streaming) s.ServerPort = std::stoi(c.streaming);
    if (c.command) s.ServerCmdPort = std::stoi(c.command);
  });
  EXPECT_TRUE(taken);
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(calls, (std::vector<std::string>{"save", "restart"}));
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(storetest::Describe(settings), expected);
}

constexpr const char* kRange = "Please enter an integer between 1 and 65535.";
constexpr const char* kInteger = "Please enter an integer.";

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerPorts,
    ::testing::Values(
        PortCase{"Lowest", "1", "1", nullptr, 0},
        PortCase{"Highest", "65535", "65535", nullptr, 0},
        PortCase{"BothEqual", "7900", "7900", nullptr, 0},
        PortCase{"NoChange", nullptr, nullptr, nullptr, 0},
        PortCase{"OnlyCommandPort", nullptr, "7999", nullptr, 0},
        PortCase{"StreamingZero", "0", nullptr, kRange, kStreaming},
        PortCase{"StreamingAboveRange", "65536", nullptr, kRange, kStreaming},
        PortCase{"CommandZero", nullptr, "0", kRange, kCommand},
        PortCase{"CommandAboveRange", "7000", "65536", kRange, kCommand},
        PortCase{"CommandNegative", nullptr, "-80", kRange, kCommand},
        PortCase{"StreamingEmpty", "", nullptr, kInteger, kStreaming},
        PortCase{"CommandNotANumber", nullptr, "78o1", kInteger, kCommand}),
    [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

// The user fixes a refused port in the same dialog; OK then takes both.
TEST_F(PortsDialog, RefusedPortCanBeCorrectedBeforeOk) {
  screen.WhenModal(resources::IDD_SERVER_PORTS, [&](ui::ScriptedUser& user) {
    user.Type(kStreaming, "65536");
    user.Click(IDOK);
    ASSERT_TRUE(user.IsOpen());
    user.Type(kStreaming, "8000");
    user.PressEnter();
  });
  EXPECT_TRUE(RunServerPortsCommand(settings, save, restart));
  EXPECT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(calls, (std::vector<std::string>{"save", "restart"}));
  EXPECT_EQ(saved, Expected([](ServerSettings& s) { s.ServerPort = 8000; }));
}

}  // namespace

// A termination request (SIGTERM, as Ctrl+C or a logout sends) ends the real program promptly
// and cleanly whatever modal window is open: every modal loop ends as Cancel, then the program.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/e2e/private_network.h"
#include "tests/e2e/server_under_test.h"
#include "tests/e2e/virtual_display.h"

namespace {

constexpr int kPromptExitMs = 2000;
using e2e::WindowMatch;

// The stored settings give no phone access, and the title says so.
const WindowMatch kMainWindow{"^Orvelo Server — no phone has access$"};
const WindowMatch kPortsDialog{"^Server ports$"};
// The box a start-up without any camera shows before the main window.
const WindowMatch kNoCameraBox{"^No Video Capture Hardware$"};
// An open menu is a second window of the program's class beside the main window.
const WindowMatch kProgramWindows{"^orvelo-server$", true};

// One step of the user: keys pressed in the newest window that matches `window` (none: no
// keys), then waiting for `count` windows that match `expect`. When the keys close `window`, it
// is waited for until it is gone: keys pressed meanwhile may go to the closing window and be lost.
struct Step {
  WindowMatch window;
  std::vector<std::string> keys;
  WindowMatch expect;
  std::size_t count = 1;
  bool closes = false;
};

struct TerminationCase {
  const char* name;
  bool firstRun;
  std::vector<Step> steps;
};

void PrintTo(const TerminationCase& c, std::ostream* os) { *os << c.name; }

class Termination : public ::testing::TestWithParam<TerminationCase> {
 protected:
  void SetUp() override {
    std::string why;
    if (!e2e::EnterPrivateNetwork(why) || !display_.Start(why)) GTEST_SKIP() << why;
  }

  e2e::VirtualDisplay display_;
  e2e::ServerUnderTest server_;
};

TEST_P(Termination, EndsEveryModalLoopAndThenTheProgramWithinTwoSeconds) {
  const TerminationCase& c = GetParam();
  const std::vector<std::string> environment{
      "QT_QPA_PLATFORM=xcb", std::string("LSAN_OPTIONS=suppressions=") + ORVELO_X11_LEAK_SUPPRESSIONS};
  ServerSettings settings;
  settings.ServerPassword = "e2e-secret";
  ASSERT_TRUE(c.firstRun ? server_.StartFirstRun(environment) : server_.Start(settings, environment));
  for (const Step& step : c.steps) {
    if (!step.window.pattern.empty()) {
      const auto windows = display_.WaitForWindows(step.window);
      ASSERT_FALSE(windows.empty()) << step.window.pattern << "\n" << server_.Output();
      ASSERT_TRUE(display_.PressKeys(windows.back(), step.keys));
      if (step.closes) {
        ASSERT_TRUE(display_.WaitForNoWindow(step.window)) << step.window.pattern << "\n" << server_.Output();
      }
    }
    ASSERT_FALSE(display_.WaitForWindows(step.expect, step.count).empty())
        << "waiting for " << step.expect.pattern << "\n" << server_.Output();
  }
  server_.Signal(SIGTERM);
  EXPECT_EQ(server_.Wait(kPromptExitMs), 0) << server_.Output();
}

INSTANTIATE_TEST_SUITE_P(
    ModalWindows, Termination,
    ::testing::Values(
        TerminationCase{"FirstRunPasswordDialog", true, {{{}, {}, {"^Server Password$"}}}},
        TerminationCase{"NoCameraBoxAtTheStart", false, {{{}, {}, kNoCameraBox}}},
        TerminationCase{"ServerPortsDialogFromTheMenu", false,
                        {{{}, {}, kNoCameraBox},
                         {kNoCameraBox, {"Return"}, kMainWindow, 1, true},
                         {kMainWindow, {"alt+s"}, kProgramWindows, 2},
                         {kMainWindow, {"p"}, kPortsDialog}}}),
    [](const ::testing::TestParamInfo<TerminationCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

struct OptionCase {
  std::vector<std::string> arguments;
  int exitCode;
  const char* output;  // a line the program prints
};

TEST(ServerOptions, HelpAndVersionPrintAndUnknownOptionsAreRefused) {
  const OptionCase cases[] = {
      {{"--version"}, 0, "Orvelo Server Version 4.05.08\n"},
      {{"--help"}, 0, "Usage: orvelo-server [--setup | --headless | --help | --version]\n"},
      {{"--setup", "--headless"}, 2, "orvelo-server: --setup and --headless are two ways to run; give one.\n"},
      {{"--verbose"}, 2, "orvelo-server: unknown option '--verbose'\n"},
      {{"--version", "extra"}, 2, "orvelo-server: unknown option 'extra'\n"},
      // Qt's own options are not the program's.
      {{"-platform", "offscreen"}, 2, "orvelo-server: unknown option '-platform'\n"},
  };
  for (const auto& c : cases) {
    const e2e::RunResult run = e2e::RunProgram(ORVELO_SERVER_PATH, c.arguments, 20000);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[0];
    EXPECT_NE(run.output.find(c.output), std::string::npos) << c.arguments[0] << ": " << run.output;
  }
}

}  // namespace

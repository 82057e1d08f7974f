// The relay addresses typed into the real "Orvelo Router IP Addresses" dialog on an X display of
// the test's own, with the keys a user presses: what was typed is shown when the dialog opens
// again, and stored once Access Settings is closed with OK. On the way, Esc in the main window
// leaves the program running.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "capture/ip_camera_list.h"
#include "resources/resource_ids.h"
#include "shell/dialogs/router_dlg.h"
#include "shell/dialogs/router_ip_dlg.h"
#include "shell/settings_store.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/server_under_test.h"
#include "tests/e2e/ui_script.h"
#include "tests/e2e/virtual_display.h"
#include "tests/support/wait_until.h"

namespace {

using e2e::WindowMatch;

// Nobody has access until Access Settings gives the phone its access, and the title says so.
const WindowMatch kMainWindow{"^Orvelo Server — no phone has access$"};
const WindowMatch kNoCameraBox{"^No Video Capture Hardware$"};
const WindowMatch kAccessSettings{"^Access Settings$"};
const WindowMatch kAddresses{"^Orvelo Router IP Addresses$"};
// An open menu is a second window of the program's class beside the main window.
const WindowMatch kProgramWindows{"^orvelo-server$", true};
const std::string kPhone = "356938035643809";

using e2e::Step;

class RouterAddresses : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!e2e::EnterPrivateNetwork(why) || !display_.Start(why)) GTEST_SKIP() << why;
  }

  // The newest window that matches, waited for; its keys pressed.
  void Press(const WindowMatch& window, const std::vector<std::string>& keys) {
    const auto windows = display_.WaitForWindows(window);
    ASSERT_FALSE(windows.empty()) << window.pattern << "\n" << server_.Output();
    ASSERT_TRUE(display_.PressKeys(windows.back(), keys));
  }

  e2e::VirtualDisplay display_;
  e2e::ServerUnderTest server_;
};

TEST_F(RouterAddresses, TypedAreShownAgainAndStored) {
  using resources::IDD_ACCESS_SETTINGS;
  using resources::IDD_ROUTER_ADDRESSES;
  // Access Settings gets a phone, so its OK asks nothing, and opens "Advanced" twice: the
  // first time for the keys below, the second to show what they left.
  const e2e::UiScript script({
      Step(IDD_ACCESS_SETTINGS, "type " + std::to_string(resources::IDC_PHONE_ID[0]) + " " + kPhone),
      Step(IDD_ACCESS_SETTINGS, "click " + std::to_string(resources::IDC_PHONE_ACCESS[0])),
      Step(IDD_ACCESS_SETTINGS, "click " + std::to_string(resources::IDC_ADVANCED)),
      Step(IDD_ACCESS_SETTINGS, "click " + std::to_string(resources::IDC_ADVANCED)),
      e2e::ReportStep(IDD_ROUTER_ADDRESSES, resources::IDC_PRIMARY_IP),
  });
  ServerSettings settings;
  settings.ServerPassword = "e2e-secret";
  settings.LastUpdate = std::time(nullptr);  // no relay configuration update is due
  ASSERT_EQ(settings.UseRouter, 1);           // "Advanced" is there to press
  ASSERT_TRUE(server_.Start(settings, {"QT_QPA_PLATFORM=xcb",
                                       std::string("LSAN_OPTIONS=suppressions=") + ORVELO_X11_LEAK_SUPPRESSIONS,
                                       script.Environment()}));
  Press(kNoCameraBox, {"Return"});
  // Keys pressed while the box is still closing may go to it and be lost.
  ASSERT_TRUE(display_.WaitForNoWindow(kNoCameraBox)) << server_.Output();
  // Esc first: the program must still be there to open its menu.
  Press(kMainWindow, {"Escape", "alt+s"});
  ASSERT_FALSE(display_.WaitForWindows(kProgramWindows, 2).empty()) << server_.Output();
  Press(kMainWindow, {"a"});

  // The primary address has the focus: End takes it to the last field, Backspace empties the
  // fields back to the first, and the address is typed with its dots.
  std::vector<std::string> keys{"End"};
  keys.insert(keys.end(), 12, "BackSpace");
  for (const char* key : {"1", "0", "period", "1", "period", "2", "period", "3", "Return"}) keys.push_back(key);
  Press(kAddresses, keys);

  std::optional<std::string> shown;
  ASSERT_TRUE(testsupport::WaitUntil([&] {
    shown = e2e::Reported(server_.Output(), IDD_ROUTER_ADDRESSES, resources::IDC_PRIMARY_IP);
    return shown.has_value();
  })) << server_.Output();
  EXPECT_EQ(*shown, "10.1.2.3");
  Press(kAddresses, {"Return"});
  ASSERT_TRUE(display_.WaitForNoWindow(kAddresses)) << server_.Output();
  Press(kAccessSettings, {"Return"});
  ASSERT_TRUE(display_.WaitForNoWindow(kAccessSettings)) << server_.Output();
  ASSERT_EQ(server_.Stop(), 0) << server_.Output();

  ServerSettings stored;
  IPCameraList cameras;
  ASSERT_TRUE(LoadSettings(stored, cameras, [](ServerSettings&) {
    ADD_FAILURE() << "a first run";
    return false;
  }));
  EXPECT_EQ(stored.RouterPrimeIP, 0x0A010203u);
  EXPECT_EQ(stored.RouterSecondIP, settings.RouterSecondIP);
  EXPECT_EQ(stored.PhoneIMEI[0], kPhone);
}

}  // namespace

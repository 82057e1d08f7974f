#include <gtest/gtest.h>

#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "tests/support/virtual_clock.h"
#include "tests/ui/example_dialogs.h"
#include "ui/scripted_renderer.h"

namespace {

// A window that records its timer ticks and commands.
class TickingDialog : public ui::Dialog {
 public:
  TickingDialog() : Dialog(resources::IDD_MAIN_WINDOW) {
    Messages().OnMessage(ui::WM_TIMER, [this](ui::WPARAM id, ui::LPARAM) {
      ticks.push_back({static_cast<ui::UINT>(id), now ? now() : 0});
      if (id == 12 && ++twelves == 2) KillTimer(12);
      return ui::LRESULT{0};
    });
    Messages().OnCommandRange(32772, 32800, [this](int id) { commands.push_back(id); });
    Messages().OnCommand(0, [this] { commands.push_back(0); });
    Messages().OnMessage(ui::WM_SYSCOMMAND, [this](ui::WPARAM w, ui::LPARAM l) {
      sysCommands.push_back(static_cast<ui::UINT>(w));
      if ((w & 0xFFF0) == resources::IDM_ABOUTBOX) return ui::LRESULT{0};
      return DefWindowProc(ui::WM_SYSCOMMAND, w, l);
    });
  }
  std::function<std::uint64_t()> now;
  std::vector<std::pair<ui::UINT, std::uint64_t>> ticks;
  std::vector<int> commands;
  std::vector<ui::UINT> sysCommands;
  int twelves = 0;
};

TEST(Timers, FireInTimeOrderOnTheVirtualClock) {
  ui::ScriptedRenderer screen;
  TickingDialog dialog;
  dialog.now = [&] { return screen.NowMs(); };
  EXPECT_EQ(dialog.SetTimer(11, 100), 0u);  // not open yet
  ASSERT_TRUE(screen.Start(dialog));
  EXPECT_EQ(dialog.SetTimer(11, 100), 11u);
  EXPECT_EQ(dialog.SetTimer(12, 0), 12u);  // 0 means the shortest period, 10 ms
  EXPECT_EQ(screen.TimerPeriod(dialog, 12), 10u);

  screen.AdvanceMs(99);
  screen.AdvanceMs(1);
  screen.AdvanceMs(150);
  const std::vector<std::pair<ui::UINT, std::uint64_t>> expected = {
      {12, 10}, {12, 20}, {11, 100}, {11, 200}};
  EXPECT_EQ(dialog.ticks, expected);
  EXPECT_FALSE(dialog.HasTimer(12));  // killed from its own handler

  // Setting a running timer again restarts its period from now.
  dialog.ticks.clear();
  dialog.SetTimer(11, 100);  // now 250: next at 350
  screen.AdvanceMs(99);
  EXPECT_TRUE(dialog.ticks.empty());
  screen.AdvanceMs(1);
  EXPECT_EQ(dialog.ticks, (std::vector<std::pair<ui::UINT, std::uint64_t>>{{11, 350}}));
  EXPECT_TRUE(dialog.KillTimer(11));
  EXPECT_FALSE(dialog.KillTimer(11));
}

TEST(Timers, ClockListenerMovesAnotherClockAlong) {
  ui::ScriptedRenderer screen;
  testsupport::VirtualClock clock;
  screen.OnTimeAdvance([&](std::uint32_t ms) { clock.AdvanceMs(ms); });
  TickingDialog dialog;
  const std::uint32_t start = clock.TickCount();
  dialog.now = [&] { return clock.TickCount() - start; };
  ASSERT_TRUE(screen.Start(dialog));
  dialog.SetTimer(11, 40);
  screen.AdvanceMs(100);
  EXPECT_EQ(dialog.ticks, (std::vector<std::pair<ui::UINT, std::uint64_t>>{{11, 40}, {11, 80}}));
  EXPECT_EQ(clock.TickCount() - start, 100u);
}

TEST(Timers, StopWhenTheWindowCloses) {
  ui::ScriptedRenderer screen;
  TickingDialog dialog;
  ASSERT_TRUE(screen.Start(dialog));
  dialog.SetTimer(11, 10);
  dialog.DestroyWindow();
  screen.AdvanceMs(100);
  EXPECT_TRUE(dialog.ticks.empty());
}

TEST(Menus, MainMenuCommandsGreyedItemsAndItemsAddedAtRunTime) {
  ui::ScriptedRenderer screen;
  TickingDialog dialog;
  ASSERT_TRUE(screen.Start(dialog));
  ui::ScriptedUser user = screen.User(dialog);
  ui::Menu* menu = dialog.GetMenu();
  ASSERT_NE(menu, nullptr);

  EXPECT_TRUE(user.ChooseMenu(32772));
  EXPECT_TRUE(user.ChooseMenu(32789));  // in the Advanced submenu
  EXPECT_TRUE(user.ChooseMenu(32775));  // top-level item
  EXPECT_FALSE(user.ChooseMenu(32776));  // greyed
  EXPECT_FALSE(user.ChooseMenu(40000));  // no such item

  // The devices menu gets its items at run time: its greyed placeholder goes, names come.
  ui::Menu* devices = menu->GetSubMenu(3);
  ASSERT_NE(devices, nullptr);
  EXPECT_EQ(menu->GetItem(3).text, "DS &Devices");
  devices->RemoveAll();
  devices->AppendItem("USB Camera", 0);
  EXPECT_TRUE(user.ChooseMenu(0));
  ASSERT_TRUE(menu->EnableItem(32772, false));
  EXPECT_FALSE(user.ChooseMenu(32772));
  EXPECT_EQ(dialog.commands, (std::vector<int>{32772, 32789, 32775, 0}));

  // "E&xit" is the Cancel command.
  EXPECT_TRUE(user.ChooseMenu(resources::IDCANCEL));
  EXPECT_FALSE(dialog.IsWindow());
}

TEST(Menus, SystemMenuGetsTheAboutItem) {
  ui::ScriptedRenderer screen;
  TickingDialog dialog;
  ASSERT_TRUE(screen.Start(dialog));
  ui::ScriptedUser user = screen.User(dialog);
  ui::Menu& system = dialog.GetSystemMenu();
  const std::string about = resources::LoadString(resources::IDS_ABOUTBOX);
  ASSERT_EQ(about, "&About Orvelo Server...");
  system.AppendSeparator();
  system.AppendItem(about, resources::IDM_ABOUTBOX);

  EXPECT_TRUE(user.ChooseSystemMenu(resources::IDM_ABOUTBOX));
  EXPECT_TRUE(user.ChooseSystemMenu(ui::SC_MINIMIZE));
  EXPECT_TRUE(dialog.IsIconic());
  EXPECT_TRUE(dialog.IsWindow());
  EXPECT_TRUE(user.CloseBox());  // SC_CLOSE, then WM_CLOSE, then the Cancel command
  EXPECT_EQ(dialog.sysCommands,
            (std::vector<ui::UINT>{resources::IDM_ABOUTBOX, ui::SC_MINIMIZE, ui::SC_CLOSE}));
  EXPECT_FALSE(dialog.IsWindow());
  EXPECT_EQ(dialog.Result(), resources::IDCANCEL);
}

}  // namespace

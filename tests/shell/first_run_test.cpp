#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "shell/dialogs/router_dlg.h"
#include "shell/dialogs/server_password_dlg.h"
#include "shell/rs_server_dlg.h"
#include "shell/settings_store.h"
#include "tests/shell/scripted_cameras.h"
#include "tests/shell/config_page_server.h"
#include "tests/store/settings_samples.h"
#include "tests/store/store_fixture.h"
#include "ui/scripted_renderer.h"

namespace {

using Reply = shelltest::ConfigPageServer::Reply;
using resources::IDCANCEL;
using resources::IDOK;

const std::string kPhone = "356938035643809";

// A loopback port nothing listens on now: the system's choice for a socket just closed.
std::uint16_t UnusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

struct FirstRunCase {
  const char* name;
  bool passwordOk;
  bool accessOk;
  bool direct;           // "NO" selected in Access Settings
  bool configuration;    // the configuration page answers with a good line
};
void PrintTo(const FirstRunCase& c, std::ostream* out) { *out << c.name; }

// The main window started on an empty store, on the scripted screen, the user playing the three
// dialogs of the first run; the relay configuration comes from a page of the test's own, whose
// line names ports nothing else uses.
class FirstRun : public storetest::StoreTest, public ::testing::WithParamInterface<FirstRunCase> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    dlg.Core().m_relayConfigurationUrl = page.Url();
    dlg.Core().Server().m_listenAddress = [] { return platform::kLoopbackAddress; };
  }
  void TearDown() override {
    dlg.Cleanup();
    EXPECT_TRUE(screen.Unexpected().empty()) << screen.Unexpected().front();
    StoreTest::TearDown();
  }

  void PlayFirstRun(const FirstRunCase& c) {
    screen.WhenModal(resources::IDD_SERVER_PASSWORD, [&](ui::ScriptedUser& user) {
      shown.push_back(resources::IDD_SERVER_PASSWORD);
      user.Type(resources::IDC_SERVER_PASSWORD, "Kestrel 9");
      user.Type(resources::IDC_VERIFY_PASSWORD, "Kestrel 9");
      user.Click(c.passwordOk ? IDOK : IDCANCEL);
    });
    screen.WhenModal(resources::IDD_ROUTER_INFO, [&](ui::ScriptedUser& user) {
      shown.push_back(resources::IDD_ROUTER_INFO);
      // The password step's save is already in the store.
      EXPECT_EQ(NamesInWriteOrder().empty(), !c.passwordOk);
      user.Click(IDOK);
    });
    screen.WhenModal(resources::IDD_ACCESS_SETTINGS, [&](ui::ScriptedUser& user) {
      shown.push_back(resources::IDD_ACCESS_SETTINGS);
      EXPECT_EQ(user.Window().IsDlgButtonChecked(resources::IDC_ROUTER_YES), 1);
      if (c.direct) user.Click(resources::IDC_ROUTER_NO);
      user.Type(resources::IDC_PHONE_ID[0], kPhone);
      user.Click(resources::IDC_PHONE_ACCESS[0]);
      user.Click(c.accessOk ? IDOK : IDCANCEL);
    });
    if (c.configuration) {
      page.Serve(Reply::Page, "127.0.0.1|127.0.0.1#" + std::to_string(streamPort) + ":" +
                                  std::to_string(commandPort) + ":Orvelo Router;\r\n");
    } else {
      page.Serve(Reply::Close);
    }
    cameras.Use(dlg);
    ASSERT_TRUE(screen.Start(dlg));
  }

  // What a later start loads, or none when it would be a first run again.
  std::optional<ServerSettings> Stored() {
    ServerSettings stored;
    IPCameraList cameras;
    bool firstRun = false;
    EXPECT_TRUE(LoadSettings(stored, cameras, [&](ServerSettings&) {
      firstRun = true;
      return true;
    }));
    if (firstRun) return std::nullopt;
    return stored;
  }

  shelltest::ConfigPageServer page;
  const std::uint16_t streamPort = UnusedPort();
  const std::uint16_t commandPort = UnusedPort();
  ui::ScriptedRenderer screen;
  shelltest::ScriptedCameras cameras;
  CRSServerDlg dlg;
  std::vector<int> shown;
};

// Whatever the user does, the three dialogs come in their order before the main window is up;
// each one's OK stores what it edits and a cancel skips only its own step.
TEST_P(FirstRun, ShowsThePasswordTheRelayInformationAndAccessSettings) {
  const FirstRunCase& c = GetParam();
  PlayFirstRun(c);
  EXPECT_EQ(shown, (std::vector<int>{resources::IDD_SERVER_PASSWORD, resources::IDD_ROUTER_INFO,
                                     resources::IDD_ACCESS_SETTINGS}));
  EXPECT_FALSE(dlg.Core().Server().m_serverStopped);
  EXPECT_EQ(dlg.Core().Server().m_linkCount, c.accessOk ? 1 : 0);
  EXPECT_EQ(dlg.Core().Settings()->ServerPassword, c.passwordOk ? "Kestrel 9" : "");

  // The next start is a first run again unless a password or a phone was confirmed: without
  // either nobody could reach the server, whether or not the relay configuration saved it.
  const std::optional<ServerSettings> stored = Stored();
  ASSERT_EQ(stored.has_value(), c.passwordOk || c.accessOk);
  if (!stored) {
    EXPECT_EQ(NamesInWriteOrder().empty(), !c.configuration);
    return;
  }
  EXPECT_EQ(stored->ServerPassword, c.passwordOk ? "Kestrel 9" : "");
  EXPECT_EQ(stored->PhoneIMEI[0], c.accessOk ? kPhone : "");
  EXPECT_EQ(stored->AccessIMEI[0], c.accessOk ? 1 : 0);
  EXPECT_EQ(stored->UseRouter, c.accessOk && c.direct ? 0 : 1);
  EXPECT_EQ(stored->ServerPort, c.configuration ? streamPort : 7800);
  EXPECT_EQ(stored->ServerCmdPort, c.configuration ? commandPort : 7801);
  // The record in use is the one stored: the ports Access Settings' restart took from the relay
  // configuration, which its links sign on at, are not lost when the load ends.
  EXPECT_EQ(dlg.Core().Settings()->ServerPort, stored->ServerPort);
  EXPECT_EQ(dlg.Core().Settings()->ServerCmdPort, stored->ServerCmdPort);
  EXPECT_EQ(page.Requests().size(), 1u);  // the first server start fetched, and only it
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstRun,
    ::testing::Values(FirstRunCase{"AllConfirmed", true, true, false, true},
                      FirstRunCase{"DirectModeChosenAfterTheRelayInformation", true, true, true, true},
                      FirstRunCase{"PasswordCancelled", false, true, false, true},
                      FirstRunCase{"AccessSettingsCancelled", true, false, true, true},
                      FirstRunCase{"AllCancelledAndNoConfiguration", false, false, false, false},
                      FirstRunCase{"AllCancelledAndTheConfigurationSaved", false, false, false, true},
                      FirstRunCase{"OnlyThePasswordAndNoConfiguration", true, false, false, false}),
    [](const ::testing::TestParamInfo<FirstRunCase>& info) { return std::string(info.param.name); });

// OK in the password dialog writes every value of the record at once: the password, the
// first-run recording folder, and the defaults for the rest.
TEST_F(FirstRun, ThePasswordStepWritesEveryValueOfTheRecord) {
  PlayFirstRun({"OnlyThePassword", true, false, false, false});
  ServerSettings expected;
  expected.ServerPassword = "Kestrel 9";
  expected.RecordingPath = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/data/";
  const std::optional<ServerSettings> stored = Stored();
  ASSERT_TRUE(stored);
  EXPECT_EQ(storetest::Describe(*stored), storetest::Describe(expected));
  ServerSettings fresh;
  std::vector<std::string> everyValue;
  ForEachSetting(fresh, [&](const std::string& name, const SettingsField& field, const auto&) {
    if (field.kind == SettingKind::Date) {
      for (const char* part : {"Year", "Month", "Day"}) everyValue.push_back(name + part);
    } else {
      everyValue.push_back(name);
    }
  });
  everyValue.push_back("NumIPCams");
  EXPECT_EQ(NamesInWriteOrder(), everyValue);
}

// Access Settings from the menu: the server restarts with the new list on OK, and the relay
// addresses behind "Advanced" are stored with it.
TEST_F(FirstRun, AccessSettingsFromTheMenuRestartsTheServerWithTheNewList) {
  PlayFirstRun({"AllConfirmed", true, true, true, true});
  const auto before = dlg.Core().Server().m_links[0];
  screen.WhenModal(resources::IDD_ACCESS_SETTINGS, [&](ui::ScriptedUser& user) {
    EXPECT_EQ(user.Window().GetDlgItemText(resources::IDC_PHONE_ID[0]), kPhone);
    user.Click(resources::IDC_PHONE_ACCESS[0]);
    user.Click(resources::IDC_PC_ACCESS[1]);
    user.Type(resources::IDC_PHONE_ID[1], "490154203237518");
    user.Click(IDOK);
  });
  ASSERT_TRUE(screen.User(dlg).ChooseMenu(32787));
  EXPECT_FALSE(dlg.Core().Server().m_serverStopped);
  ASSERT_EQ(dlg.Core().Server().m_linkCount, 1);
  EXPECT_NE(dlg.Core().Server().m_links[0], before);
  EXPECT_EQ(dlg.Core().Server().m_links[0]->phoneId, "490154203237518P");
  const std::optional<ServerSettings> stored = Stored();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->AccessIMEI, (std::array<std::int32_t, kAccessSlots>{0, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(stored->PhoneIMEI[5], "490154203237518P");
}

}  // namespace

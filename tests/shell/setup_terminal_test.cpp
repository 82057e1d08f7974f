// `orvelo-server --setup` on a pseudo-terminal, as a user at a screenless machine's console
// runs it. What it stores is compared with what the main window's own dialogs store when a
// user enters the same values there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <termios.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "capture/ip_cam_edit_dlg.h"
#include "capture/ip_cams_list_dlg.h"
#include "dvr/recording_settings_dlg.h"
#include "platform/registry.h"
#include "resources/resource_ids.h"
#include "shell/dialogs/router_dlg.h"
#include "shell/dialogs/server_password_dlg.h"
#include "shell/dialogs/web_viewer_dlg.h"
#include "shell/rs_server_dlg.h"
#include "shell/settings_store.h"
#include "tests/shell/config_page_server.h"
#include "tests/support/pty_session.h"
#include "tests/shell/scripted_cameras.h"
#include "tests/store/settings_samples.h"
#include "tests/support/loopback_client.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/temp_folder.h"
#include "ui/scripted_renderer.h"

namespace {

using resources::IDOK;

const std::string kPassword = "Kestrel 9";
const std::string kPhone = "123456789012345";
const std::string kCameraPassword = "camera pw";

// The store's rows by name: type and bytes. Protected values are blocks with a fresh nonce each
// save, so they are compared as the passwords they open to (Loaded).
using Rows = std::map<std::string, std::pair<int, std::string>>;

Rows StoredRows(const std::string& configHome) {
  Rows rows;
  sqlite3* db = nullptr;
  const std::string path = configHome + "/orvelo/registry.sqlite";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, type, data FROM reg_values", -1, &statement, nullptr);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const int type = sqlite3_column_int(statement, 1);
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, 2));
    const std::string bytes = type == platform::REG_BINARY
                                  ? std::string("(protected)")
                                  : std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(statement, 2)));
    rows[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))] = {type, bytes};
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// The record and the camera list as the program reads them back, passwords opened.
std::string Loaded(const std::string& configHome) {
  ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
  ServerSettings settings;
  IPCameraList cameras;
  testsupport::RecordingMessageBoxes boxes;
  if (!::LoadSettings(settings, cameras, [](ServerSettings&) { return true; })) return "no store";
  return storetest::Describe(settings) + storetest::Describe(cameras);
}

// One turn of the conversation: what the program shows, then what the user types (nothing:
// only wait for it).
struct Turn {
  std::string shows;
  std::optional<std::string> types;
};

class TerminalSetup : public ::testing::Test {
 protected:
  void SetUp() override { ::unsetenv("XDG_CONFIG_HOME"); }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

  bool StartSetup(testsupport::PtySession& session) {
    return session.Start(ORVELO_SERVER_PATH, {"--setup"},
                         {"XDG_CONFIG_HOME=" + home_.Path().string(), "XDG_DATA_HOME=" + home_.Folder() + "data"});
  }

  // A first run's store, made as FirstRun's user makes it.
  void StoreFirstRun() {
    testsupport::PtySession first;
    ASSERT_TRUE(StartSetup(first));
    ASSERT_NO_FATAL_FAILURE(Play(first, FirstRun()));
    ASSERT_EQ(first.Wait(), 0) << first.Transcript();
  }

  // Plays the turns; the first one that does not show fails the test with the transcript.
  static void Play(testsupport::PtySession& session, const std::vector<Turn>& turns) {
    for (const Turn& turn : turns) {
      ASSERT_TRUE(session.Expect(turn.shows)) << "waiting for \"" << turn.shows << "\" in:\n" << session.Transcript();
      if (turn.types) session.Type(*turn.types);
    }
  }

  // The values a user enters on a first run, with a wrong entry at each kind of check on the
  // way, each refused with its dialog's text and asked again.
  std::vector<Turn> FirstRun() const {
    return {
        {"Server password: ", "\x1b[D" + kPassword},
        {"The text holds control characters (an arrow or editing key?). Please type it again.\r\n", std::nullopt},
        {"Server password: ", kPassword},
        {"Verify password: ", "Kestrel 8"},
        {"Password do not verify.\r\n", std::nullopt},
        {"Server password (Enter keeps the current one): ", kPassword},
        {"Verify password (Enter keeps the current one): ", kPassword},
        {"Orvelo Router enabled!", std::nullopt},
        {"(Enter to go on) ", ""},
        {"Use Router (for dynamic IP) (NO/YES) [YES]: ", "no"},
        {"1st IMEI/phone ID: ", "12345"},
        {"Name (optional): ", ""},
        {"Phone access (yes/no) [no]: ", "y"},
        {"PC access (yes/no) [no]: ", ""},
        {"2nd IMEI/phone ID: ", ""},
        {"3rd IMEI/phone ID: ", ""},
        {"4th IMEI/phone ID: ", ""},
        {"Wrong format for IMEI number!\r\nPlease open the phone application", std::nullopt},
        {"1st IMEI/phone ID [12345]: ", kPhone},
        {"Name (optional): ", ""},
        {"Phone access (yes/no) [yes]: ", ""},
        {"PC access (yes/no) [no]: ", ""},
        {"2nd IMEI/phone ID: ", ""},
        {"3rd IMEI/phone ID: ", ""},
        {"4th IMEI/phone ID: ", ""},
        {"No IP camera is configured.", std::nullopt},
        {"or Enter when done: ", "a"},
        {"Server name: ", "\x1b[H127.0.0.1"},
        {"The text holds control characters (an arrow or editing key?). Please type it again.\r\n", std::nullopt},
        {"Server name: ", "127.0.0.1"},
        {"Camera port [0]: ", "70000"},
        {"Login (user name): ", "admin"},
        {"Password: ", kCameraPassword},
        {"Login URL [/login.cgi?$login_un=%s&$login_pw=%s&pda=1]: ", ""},
        {"Image URL [/showimg_pda.cgi?cam=1]: ", ""},
        {"Keep this camera (yes/no) [yes]: ", ""},
        {"Please enter an integer between 0 and 65535.\r\n", std::nullopt},
        {"Camera port [70000]: ", "8081"},
        {"Login (user name) [admin]: ", ""},
        {"Password (Enter keeps the current one): ", ""},
        {"Login URL [", ""},
        {"Image URL [", ""},
        {"Keep this camera (yes/no) [yes]: ", ""},
        {"1. Server name: 127.0.0.1, Port: 8081, Login: admin\r\n", std::nullopt},
        {"or Enter when done: ", ""},
        {"Frame Rate (set the value between 6 and 1500 frames per minute) [6]: ", "0"},
        {"Recording base folder [", ""},
        {"Record when the server starts (yes/no) [no]: ", "y"},
        {"Please enter an integer between 6 and 1500.\r\n", std::nullopt},
        {"Frame Rate (set the value between 6 and 1500 frames per minute) [0]: ", "6"},
        {"Recording base folder [", recordings_.Folder()},
        {"Record when the server starts (yes/no) [yes]: ", ""},
        {"== Web Viewer ==", std::nullopt},
        {"Certificate authority (SHA-256):\r\n", std::nullopt},
        {"Serve the web viewer (yes/no) [no]: ", "y"},
        {"Port [8443]: ", "0"},
        {"Certificate file: ", ""},
        {"Key file: ", ""},
        {"Please enter an integer between 1 and 65535.\r\n", std::nullopt},
        {"Port [0]: ", std::to_string(webPort_)},
        {"Certificate file: ", ""},
        {"Key file: ", ""},
        {"The settings are saved.", std::nullopt},
    };
  }

  // The web viewer's step, Enter at every question.
  static std::vector<Turn> KeptWebViewer(const std::string& serve, int port) {
    return {
        {"Serve the web viewer (yes/no) [" + serve + "]: ", ""},
        {"Port [" + std::to_string(port) + "]: ", ""},
        {"Certificate file: ", ""},
        {"Key file: ", ""},
        {"The settings are saved.", std::nullopt},
    };
  }

  // A second run up to the IP camera list, Enter at every question of the first three steps.
  static std::vector<Turn> KeptAccess() {
    return {
        {"Server password (Enter keeps the current one): ", ""},
        {"Verify password (Enter keeps the current one): ", ""},
        {"(Enter to go on) ", ""},
        {"Use Router (for dynamic IP) (NO/YES) [NO]: ", ""},
        {"1st IMEI/phone ID [" + kPhone + "]: ", ""},
        {"Name (optional): ", ""},
        {"Phone access (yes/no) [yes]: ", ""},
        {"PC access (yes/no) [no]: ", ""},
        {"2nd IMEI/phone ID: ", ""},
        {"3rd IMEI/phone ID: ", ""},
        {"4th IMEI/phone ID: ", ""},
    };
  }

  // The same values entered in the main window's own dialogs on a first start: the first run,
  // then IP Cameras › List › Add, then DVR Settings.
  void EnterInTheMainWindow(const std::string& configHome) {
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    testsupport::RecordingMessageBoxes boxes;
    ui::ScriptedRenderer screen;
    shelltest::ScriptedCameras cameras;
    shelltest::ConfigPageServer page;
    page.Serve(shelltest::ConfigPageServer::Reply::Close);
    CRSServerDlg dlg;
    cameras.Use(dlg);
    dlg.Core().m_relayConfigurationUrl = page.Url();
    dlg.Core().Server().m_listenAddress = [] { return platform::kLoopbackAddress; };
    // The web viewer it turns on listens on loopback only.
    dlg.Core().m_webViewerAddress = platform::kLoopbackAddress;
    screen.WhenModal(resources::IDD_SERVER_PASSWORD, [](ui::ScriptedUser& user) {
      user.Type(resources::IDC_SERVER_PASSWORD, kPassword);
      user.Type(resources::IDC_VERIFY_PASSWORD, kPassword);
      user.Click(IDOK);
    });
    screen.WhenModal(resources::IDD_ROUTER_INFO, [](ui::ScriptedUser& user) { user.Click(IDOK); });
    screen.WhenModal(resources::IDD_ACCESS_SETTINGS, [](ui::ScriptedUser& user) {
      user.Click(resources::IDC_ROUTER_NO);
      user.Type(resources::IDC_PHONE_ID[0], kPhone);
      user.Click(resources::IDC_PHONE_ACCESS[0]);
      user.Click(IDOK);
    });
    ASSERT_TRUE(screen.Start(dlg));
    screen.WhenModal(resources::IDD_IPCAMS_LIST, [&screen](ui::ScriptedUser& user) {
      screen.WhenModal(resources::IDD_IPCAM_EDIT, [](ui::ScriptedUser& edit) {
        edit.Type(resources::IDC_IPCAM_SERVER, "127.0.0.1");
        edit.Type(resources::IDC_IPCAM_PORT, "8081");
        edit.Type(resources::IDC_IPCAM_LOGIN, "admin");
        edit.Type(resources::IDC_IPCAM_PASSWORD, kCameraPassword);
        edit.Click(IDOK);
      });
      user.Click(resources::IDC_IPCAM_ADD);
      user.Click(IDOK);
    });
    ASSERT_TRUE(screen.User(dlg).ChooseMenu(32800));
    screen.WhenModal(resources::IDD_RECORDING_SETTINGS, [this](ui::ScriptedUser& user) {
      user.Type(resources::IDC_RECORDING_FOLDER, recordings_.Folder());
      user.Click(resources::IDC_RECORD_ON_START);
      user.Click(IDOK);
    });
    ASSERT_TRUE(screen.User(dlg).ChooseMenu(32795));
    screen.WhenModal(resources::IDD_WEB_VIEWER, [this](ui::ScriptedUser& user) {
      user.Click(resources::IDC_WEB_ENABLED);
      user.Type(resources::IDC_WEB_PORT, std::to_string(webPort_));
      user.Click(IDOK);
    });
    ASSERT_TRUE(screen.User(dlg).ChooseMenu(resources::ID_WEB_VIEWER));
    dlg.Cleanup();
    EXPECT_TRUE(screen.Unexpected().empty()) << screen.Unexpected().front();
    EXPECT_EQ(screen.PendingPlays(), 0u);
  }

  testsupport::TempFolder home_;
  testsupport::TempFolder recordings_;
  // The web viewer's port, which nothing listens on when the test begins.
  const int webPort_ = [] {
    testsupport::LoopbackListener probe;
    return static_cast<int>(probe.Listen(platform::kLoopbackAddress));
  }();
};

TEST_F(TerminalSetup, AFirstRunStoresWhatTheDialogsStoreAndRefusesWhatTheyRefuse) {
  testsupport::PtySession session;
  ASSERT_TRUE(StartSetup(session));
  ASSERT_NO_FATAL_FAILURE(Play(session, FirstRun()));
  EXPECT_EQ(session.Wait(), 0) << session.Transcript();
  // Secrets are not shown while typed; everything else is.
  EXPECT_EQ(session.Transcript().find("Kestrel"), std::string::npos) << session.Transcript();
  EXPECT_EQ(session.Transcript().find(kCameraPassword), std::string::npos) << session.Transcript();
  EXPECT_NE(session.Transcript().find(kPhone), std::string::npos);

  testsupport::TempFolder dialogs;
  ASSERT_NO_FATAL_FAILURE(EnterInTheMainWindow(dialogs.Path().string()));
  const Rows terminal = StoredRows(home_.Path().string());
  ASSERT_FALSE(terminal.empty());
  EXPECT_EQ(terminal, StoredRows(dialogs.Path().string()));
  const std::string loaded = Loaded(home_.Path().string());
  EXPECT_EQ(loaded, Loaded(dialogs.Path().string()));
  EXPECT_NE(loaded.find("ServerPassword=" + kPassword + " "), std::string::npos) << loaded;
  EXPECT_NE(loaded.find(kCameraPassword), std::string::npos) << loaded;
}

TEST_F(TerminalSetup, ASecondRunShowsTheStoredValuesAndEnterKeepsThem) {
  ASSERT_NO_FATAL_FAILURE(StoreFirstRun());
  const Rows before = StoredRows(home_.Path().string());
  const std::string loadedBefore = Loaded(home_.Path().string());
  testsupport::PtySession again;
  ASSERT_TRUE(StartSetup(again));
  std::vector<Turn> turns = KeptAccess();
  turns.insert(turns.end(), {
      {"1. Server name: 127.0.0.1, Port: 8081, Login: admin\r\n", std::nullopt},
      {"or Enter when done: ", ""},
      {"frames per minute) [6]: ", ""},
      {"Recording base folder [" + recordings_.Folder() + "]: ", ""},
      {"Record when the server starts (yes/no) [yes]: ", ""},
  });
  const std::vector<Turn> web = KeptWebViewer("yes", webPort_);
  turns.insert(turns.end(), web.begin(), web.end());
  ASSERT_NO_FATAL_FAILURE(Play(again, turns));
  EXPECT_EQ(again.Wait(), 0) << again.Transcript();
  EXPECT_EQ(StoredRows(home_.Path().string()), before);
  EXPECT_EQ(Loaded(home_.Path().string()), loadedBefore);
}

TEST_F(TerminalSetup, TheListOfCamerasTakesEditsAndDeletions) {
  ASSERT_NO_FATAL_FAILURE(StoreFirstRun());
  testsupport::PtySession again;
  ASSERT_TRUE(StartSetup(again));
  std::vector<Turn> turns = KeptAccess();
  turns.insert(turns.end(), {
      // A second camera, then the first edited, then deleted: the second moves up.
      {"or Enter when done: ", "a"},
      {"Server name: ", "cam2.lan"},
      {"Camera port [0]: ", "80"},
      {"Login (user name): ", ""},
      {"Password: ", ""},
      {"Login URL [", ""},
      {"Image URL [", ""},
      {"Keep this camera (yes/no) [yes]: ", ""},
      {"2. Server name: cam2.lan, Port: 80, Login: \r\n", std::nullopt},
      {"or Enter when done: ", "e 1"},
      {"Server name [127.0.0.1]: ", "cam1.lan"},
      {"Camera port [8081]: ", ""},
      {"Login (user name) [admin]: ", ""},
      {"Password (Enter keeps the current one): ", ""},
      {"Login URL [", ""},
      {"Image URL [", ""},
      {"Keep this camera (yes/no) [yes]: ", ""},
      {"1. Server name: cam1.lan, Port: 8081", std::nullopt},
      {"or Enter when done: ", "d 3"},
      {"Please answer a, e N, d N", std::nullopt},
      {"or Enter when done: ", "d 1"},
      {"1. Server name: cam2.lan, Port: 80", std::nullopt},
      {"or Enter when done: ", "a"},
      {"Server name: ", "cam3.lan"},
      {"Camera port [0]: ", ""},
      {"Login (user name): ", ""},
      {"Password: ", ""},
      {"Login URL [", ""},
      {"Image URL [", ""},
      // Not kept: the dialog ends as Cancel and the list stays as it was.
      {"Keep this camera (yes/no) [yes]: ", "no"},
      {"or Enter when done: ", ""},
      {"frames per minute) [6]: ", ""},
      {"Recording base folder [", ""},
      {"Record when the server starts (yes/no) [yes]: ", ""},
  });
  const std::vector<Turn> web = KeptWebViewer("yes", webPort_);
  turns.insert(turns.end(), web.begin(), web.end());
  ASSERT_NO_FATAL_FAILURE(Play(again, turns));
  EXPECT_EQ(again.Wait(), 0) << again.Transcript();
  ::setenv("XDG_CONFIG_HOME", home_.Path().c_str(), 1);
  ServerSettings settings;
  IPCameraList cameras;
  ASSERT_TRUE(::LoadSettings(settings, cameras, [](ServerSettings&) { return true; }));
  ASSERT_EQ(cameras.Count(), 1);
  EXPECT_EQ(cameras[0].server, "cam2.lan");
  EXPECT_EQ(cameras[0].port, 80);
}

// A save that fails (another program holds the store) shows its dialog's message, and the end
// says that not everything was saved instead of "The settings are saved.".
TEST_F(TerminalSetup, ACameraListThatCannotBeSavedIsNotReportedSaved) {
  ASSERT_NO_FATAL_FAILURE(StoreFirstRun());
  testsupport::PtySession again;
  ASSERT_TRUE(StartSetup(again));
  std::vector<Turn> turns = KeptAccess();
  turns.push_back({"or Enter when done: ", std::nullopt});
  ASSERT_NO_FATAL_FAILURE(Play(again, turns));
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open((home_.Path().string() + "/orvelo/registry.sqlite").c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  again.Type("d 1");
  const bool refused = again.Expect("Error accessing registry.");
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  ASSERT_TRUE(refused) << again.Transcript();
  turns = {
      {"or Enter when done: ", ""},
      {"frames per minute) [6]: ", ""},
      {"Recording base folder [", ""},
      {"Record when the server starts (yes/no) [yes]: ", ""},
  };
  std::vector<Turn> web = KeptWebViewer("yes", webPort_);
  web.back() = {"Not every step could be saved: see the messages above.", std::nullopt};
  turns.insert(turns.end(), web.begin(), web.end());
  ASSERT_NO_FATAL_FAILURE(Play(again, turns));
  EXPECT_EQ(again.Wait(), 1) << again.Transcript();
  EXPECT_EQ(again.Transcript().find("The settings are saved."), std::string::npos) << again.Transcript();
}

// A stored site name too long for its box, in direct mode, where the box is disabled: the
// refusal asks again from relay use, whose "YES" lets the name be typed.
TEST_F(TerminalSetup, ARefusedBoxThatCannotBeReachedIsAskedAgainFromTheStart) {
  ::setenv("XDG_CONFIG_HOME", home_.Path().c_str(), 1);
  ServerSettings stored;
  stored.ServerPassword = kPassword;
  stored.UseRouter = 0;
  stored.Location = "Seventeen letters";
  stored.PhoneIMEI[0] = kPhone;
  stored.AccessIMEI[0] = 1;
  stored.RecordingPath = recordings_.Folder();
  ASSERT_TRUE(::SaveSettings(stored, IPCameraList()));
  testsupport::PtySession session;
  ASSERT_TRUE(StartSetup(session));
  std::vector<Turn> turns = KeptAccess();
  turns.insert(turns.end(), {
      {"Please enter no more than 16 characters.\r\n", std::nullopt},
      {"Use Router (for dynamic IP) (NO/YES) [NO]: ", "yes"},
      {"Site name [Seventeen letters]: ", "Sixteen letters!"},
      {"1st IMEI/phone ID [" + kPhone + "]: ", ""},
      {"Name (optional): ", ""},
      {"Phone access (yes/no) [yes]: ", ""},
      {"PC access (yes/no) [no]: ", ""},
      {"2nd IMEI/phone ID: ", ""},
      {"3rd IMEI/phone ID: ", ""},
      {"4th IMEI/phone ID: ", ""},
      {"or Enter when done: ", ""},
      {"frames per minute) [6]: ", ""},
      {"Recording base folder [", ""},
      {"Record when the server starts (yes/no) [no]: ", ""},
  });
  const std::vector<Turn> web = KeptWebViewer("no", 8443);
  turns.insert(turns.end(), web.begin(), web.end());
  ASSERT_NO_FATAL_FAILURE(Play(session, turns));
  EXPECT_EQ(session.Wait(), 0) << session.Transcript();
  ServerSettings settings;
  IPCameraList cameras;
  ASSERT_TRUE(::LoadSettings(settings, cameras, [](ServerSettings&) { return true; }));
  EXPECT_EQ(settings.Location, "Sixteen letters!");
  EXPECT_EQ(settings.UseRouter, 1);
}

TEST_F(TerminalSetup, WhenTheInputEndsOnlyTheConfirmedStepsAreStored) {
  testsupport::PtySession session;
  ASSERT_TRUE(StartSetup(session));
  ASSERT_NO_FATAL_FAILURE(Play(session, {
      {"Server password: ", kPassword},
      {"Verify password: ", kPassword},
      {"(Enter to go on) ", std::nullopt},
  }));
  session.TypeRaw("\x04");  // Ctrl+D: the end of the input
  ASSERT_TRUE(session.Expect("The input ended")) << session.Transcript();
  EXPECT_EQ(session.Wait(), 1) << session.Transcript();
  EXPECT_EQ(session.Transcript().find("Access Settings"), std::string::npos);
  ::setenv("XDG_CONFIG_HOME", home_.Path().c_str(), 1);
  ServerSettings settings;
  IPCameraList cameras;
  ASSERT_TRUE(::LoadSettings(settings, cameras, [](ServerSettings&) {
    ADD_FAILURE() << "the password step's save ends the first run";
    return true;
  }));
  EXPECT_EQ(settings.ServerPassword, kPassword);
  EXPECT_EQ(settings.UseRouter, 1);
  EXPECT_EQ(settings.AccessIMEI[0], 0);
  EXPECT_FALSE(settings.RecordOnStart);
}

bool EchoOn(int fd) {
  termios settings{};
  return ::tcgetattr(fd, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

// Ctrl+C while a secret is typed ends the program, and the terminal echoes again.
TEST_F(TerminalSetup, AnInterruptDuringASecretLeavesTheTerminalEchoing) {
  testsupport::PtySession session;
  ASSERT_TRUE(StartSetup(session));
  ASSERT_TRUE(session.Expect("Server password: ")) << session.Transcript();
  const int terminal = ::open(session.TerminalPath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  EXPECT_FALSE(EchoOn(terminal));
  session.TypeRaw("Kest\x03");
  EXPECT_EQ(session.Wait(), -SIGINT) << session.Transcript();
  EXPECT_TRUE(EchoOn(terminal));
  ::close(terminal);
  EXPECT_EQ(StoredRows(home_.Path().string()).count("ServerPassword"), 0u);
}

}  // namespace

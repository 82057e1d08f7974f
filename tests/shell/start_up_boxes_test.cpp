// The boxes the start raises wait for nobody: the main window is up and the server serves while
// the first of them is still open, unanswered, directly and through the relay.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/protect.h"
#include "platform/threading.h"
#include "resources/resource_ids.h"
#include "shell/rs_server_dlg.h"
#include "tests/shell/direct_mode_store.h"
#include "tests/shell/scripted_cameras.h"
#include "tests/support/listening_port.h"
#include "tests/support/loopback_client.h"
#include "tests/support/temp_config_home.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/wait_until.h"
#include "tools/relay/relay_service.h"
#include "ui/scripted_renderer.h"

namespace {

using testsupport::LoopbackClient;
using testsupport::Token;

const std::string kPassword = "secret";
const std::string kNoHardware = "No Video Capture Hardware";

// Message boxes that stay open while the test plays what happens meanwhile: like a real box, a
// box runs the window's loop (the test pumps it) until the test is done with it, and only then
// is answered. Installs itself for its lifetime.
class OpenBoxes final : public platform::MessageBoxService {
 public:
  OpenBoxes() : previous_(platform::InstallMessageBoxes(this)) {}
  ~OpenBoxes() override { platform::InstallMessageBoxes(previous_); }

  // What happens while a box is open; it returns at once for the boxes it does not wait on.
  std::function<void(const platform::MessageBoxRequest&)> whileOpen;

  int Show(const platform::MessageBoxRequest& request) override {
    {
      std::lock_guard lock(mutex_);
      shown_.push_back(request);
    }
    if (whileOpen) whileOpen(request);
    return platform::DefaultAnswer(request);
  }

  std::vector<platform::MessageBoxRequest> Shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<platform::MessageBoxRequest> shown_;
  platform::MessageBoxService* previous_;
};

// A phone's greeting and password on one channel: the readiness reply it expects, then PWDOK.
bool SignsIn(LoopbackClient& channel, std::uint16_t port, const std::string& readiness) {
  return channel.Connect(port) && channel.SendIdentification(shelltest::kAllowedPhone) &&
         channel.ReadExactly(readiness.size()) == readiness && channel.SendToken(kPassword) &&
         channel.ReadExactly(Token("PWDOK").size()) == Token("PWDOK");
}

// The window on the scripted screen with `localCameras` scripted local cameras (none: the start
// says "No Video Capture Hardware") and no network camera.
class StartUpBoxes : public ::testing::Test {
 protected:
  explicit StartUpBoxes(int localCameras = 0) : cameras(localCameras) {
    cameras.Use(dlg);
    dlg.Core().Server().m_listenAddress = [] { return platform::kLoopbackAddress; };
    stored.ServerPassword = kPassword;
    stored.Location = "My Server";
  }
  void TearDown() override {
    dlg.Cleanup();
    relay.Stop();
  }

  // Relay mode, at the relay we ship on loopback.
  void UseRelay() {
    ASSERT_EQ(relay.Start(), "");
    ports = relay.Ports();
    stored.UseRouter = 1;
    stored.RouterPrimeIP = platform::kLoopbackAddress;
    stored.RouterSecondIP = platform::kLoopbackAddress;
    stored.ServerPort = ports.serverStream;
    stored.ServerCmdPort = ports.serverCommand;
  }
  // The relay has announced both sign-ons of the allowed phone's link.
  bool SignedOnAtTheRelay() {
    std::lock_guard lock(eventsMutex);
    int found = 0;
    for (const std::string channel : {"stream", "command"}) {
      for (const auto& line : relayEvents) {
        if (line.rfind("sign-on " + channel + " " + shelltest::kAllowedPhone, 0) == 0) {
          ++found;
          break;
        }
      }
    }
    return found == 2;
  }

  // Runs the window's loop, as an open box does, until `done` holds.
  bool PumpUntil(const std::function<bool()>& done) {
    return testsupport::WaitUntil([&] {
      screen.PumpAll();
      return done();
    });
  }

  // The phone's two channels signed in, on a thread of its own while this one runs the window.
  bool PhoneSignsIn(std::uint16_t streamPort, std::uint16_t commandPort) {
    std::atomic<bool> done{false};
    bool signedIn = false;
    platform::Thread phone([&] {
      LoopbackClient command;
      LoopbackClient stream;
      signedIn = SignsIn(command, commandPort, Token("CMDRDY")) &&
                 SignsIn(stream, streamPort, Token("RSSRDY") + "\x01" + Token("My Server"));
      done = true;
    });
    const bool ended = PumpUntil([&] { return done.load(); });
    return phone.Join(10000) && ended && signedIn;
  }

  testsupport::TempConfigHome home;
  OpenBoxes boxes;
  ui::ScriptedRenderer screen;
  std::mutex eventsMutex;
  std::vector<std::string> relayEvents;
  RelayService relay{{}, [this](const std::string& line) {
                       std::lock_guard lock(eventsMutex);
                       relayEvents.push_back(line);
                     }};
  RelayPorts ports;
  shelltest::ScriptedCameras cameras;
  CRSServerDlg dlg;
  ServerSettings stored = shelltest::DirectModeSettings();
};

TEST_F(StartUpBoxes, APhoneIsServedDirectlyWhileTheStartsBoxIsOpen) {
  ASSERT_TRUE(::SaveSettings(stored, IPCameraList()));
  bool served = false;
  boxes.whileOpen = [&](const platform::MessageBoxRequest& box) {
    ASSERT_EQ(box.caption, kNoHardware);
    EXPECT_TRUE(dlg.IsWindowVisible());
    // What the server reports while the box is open is shown beneath it.
    EXPECT_TRUE(PumpUntil([&] { return dlg.Lamp(resources::IDC_LISTENING_LAMP) == LampColor::Green; }));
    EXPECT_EQ(dlg.Lamp(resources::IDC_OFF_LAMP), LampColor::Grey);
    served = PhoneSignsIn(testsupport::WaitForListeningPort(dlg.Core().Server().m_listenStream),
                          testsupport::WaitForListeningPort(dlg.Core().Server().m_listenCmd));
  };
  ASSERT_TRUE(screen.Start(dlg));
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_TRUE(served);
}

TEST_F(StartUpBoxes, TheServerSignsOnAtTheRelayAndServesAPhoneThroughItWhileTheStartsBoxIsOpen) {
  UseRelay();
  ASSERT_TRUE(::SaveSettings(stored, IPCameraList()));
  bool served = false;
  boxes.whileOpen = [&](const platform::MessageBoxRequest& box) {
    ASSERT_EQ(box.caption, kNoHardware);
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_TRUE(PumpUntil([&] { return SignedOnAtTheRelay(); }));
    EXPECT_TRUE(PumpUntil([&] { return dlg.Lamp(resources::IDC_ROUTER_LAMP) == LampColor::Green; }));
    EXPECT_FALSE(dlg.InfoWindow().IsWindowVisible());
    served = PhoneSignsIn(ports.phoneStream, ports.phoneCommand);
  };
  ASSERT_TRUE(screen.Start(dlg));
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_TRUE(served);
}

// A camera in the machine, so the first box is the password's.
class UnreadablePassword : public StartUpBoxes {
 protected:
  UnreadablePassword() : StartUpBoxes(1) {}
};

// The start does not wait on the box about a server password the store cannot give back: the
// links are signed on while it is open, and the password dialog comes only once it is answered.
TEST_F(UnreadablePassword, TheServerSignsOnWhileItsBoxIsOpenAndThePasswordDialogFollows) {
  UseRelay();
  ASSERT_TRUE(::SaveSettings(stored, IPCameraList()));
  std::filesystem::remove(platform::MachineKeyPath());
  bool dialogShown = false;
  screen.WhenModal(resources::IDD_SERVER_PASSWORD, [&](ui::ScriptedUser& u) {
    dialogShown = true;
    u.Click(resources::IDCANCEL);
  });
  boxes.whileOpen = [&](const platform::MessageBoxRequest& box) {
    ASSERT_EQ(box.text,
              "The stored server password could not be read.\n"
              "No phone can connect until a new server password is set.\n");
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_TRUE(PumpUntil([&] { return SignedOnAtTheRelay(); }));
    EXPECT_FALSE(dialogShown);
  };
  ASSERT_TRUE(screen.Start(dlg));
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_TRUE(dialogShown);
  EXPECT_TRUE(screen.Unexpected().empty());
}

// A camera in the machine, so the first box is the port's.
class PortTaken : public StartUpBoxes {
 protected:
  PortTaken() : StartUpBoxes(1) { dlg.Core().m_clock = &clock; }

  testsupport::VirtualClock clock;
  testsupport::LoopbackListener holder;  // another program on the command port
};

// The window says once that the port cannot be opened and why, its Listening lamp stays grey
// while the listener keeps trying (the streaming port listens all the while), and nothing of
// the server listens on the port; once the port is free it is served and the lamp turns green.
TEST_F(PortTaken, TheWindowSaysSoOnceAndItsLampStaysGreyUntilThePortIsFree) {
  const std::uint16_t port = holder.Listen(platform::kLoopbackAddress);
  ASSERT_NE(port, 0);
  stored.ServerCmdPort = port;
  ASSERT_TRUE(::SaveSettings(stored, IPCameraList()));
  const std::string text = "Can not listen on port " + std::to_string(port) + ": Address already in use";
  boxes.whileOpen = [&](const platform::MessageBoxRequest& box) {
    ASSERT_EQ(box.text, text);
    EXPECT_EQ(box.caption, "Orvelo Server Message");
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_NE(testsupport::WaitForListeningPort(dlg.Core().Server().m_listenStream), 0);
    for (int retry = 0; retry < 3; ++retry) ASSERT_TRUE(clock.AdvanceWaiting(200));
    screen.PumpAll();
    EXPECT_EQ(dlg.Lamp(resources::IDC_LISTENING_LAMP), LampColor::Grey);
    EXPECT_EQ(dlg.Lamp(resources::IDC_OFF_LAMP), LampColor::Grey);
    EXPECT_TRUE(dlg.Core().Server().m_listenCmd.Empty());
  };
  ASSERT_TRUE(screen.Start(dlg));
  ASSERT_TRUE(clock.AdvanceWaiting(200));
  screen.PumpAll();
  EXPECT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(dlg.Lamp(resources::IDC_LISTENING_LAMP), LampColor::Grey);

  holder.Close();
  ASSERT_TRUE(clock.AdvanceWaiting(200, [&] { return !dlg.Core().Server().m_listenCmd.Empty(); }));
  EXPECT_TRUE(PumpUntil([&] { return dlg.Lamp(resources::IDC_LISTENING_LAMP) == LampColor::Green; }));
  EXPECT_TRUE(PhoneSignsIn(testsupport::WaitForListeningPort(dlg.Core().Server().m_listenStream), port));
  EXPECT_EQ(boxes.Shown().size(), 1u);
}

}  // namespace

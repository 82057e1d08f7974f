#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/threading.h"
#include "shell/rs_server_dlg.h"
#include "tests/support/listening_port.h"
#include "tests/support/loopback_client.h"
#include "tests/support/wait_until.h"

namespace {

using testsupport::Token;

class Controller : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg.m_settings.UseRouter = 0;
    dlg.m_settings.ServerPort = 0;
    dlg.m_settings.ServerCmdPort = 0;
    dlg.m_settings.PhoneIMEI[0] = "123456789012345";
    dlg.m_settings.AccessIMEI[0] = 1;
    dlg.m_listenAddress = [] { return platform::kLoopbackAddress; };
  }

  // Pumps the window's queue, as its event loop would, until `done` holds.
  template <typename Predicate>
  bool PumpUntil(Predicate done) {
    return testsupport::WaitUntil([&] {
      dlg.m_queue.PumpAll();
      return done();
    });
  }

  CRSServerDlg dlg;
};

TEST_F(Controller, OffLampIsRedUntilTheServerStartsAndAfterEveryStop) {
  EXPECT_TRUE(dlg.m_serverStopped);
  EXPECT_EQ(dlg.Lamp(kOffLamp), LampColor::Red);
  dlg.StartServer();
  EXPECT_EQ(dlg.Lamp(kOffLamp), LampColor::Grey);
  EXPECT_TRUE(PumpUntil([&] { return dlg.Lamp(kListeningLamp) == LampColor::Green; }));
  dlg.StopServer();
  EXPECT_EQ(dlg.Lamp(kOffLamp), LampColor::Red);
  EXPECT_EQ(dlg.Lamp(kListeningLamp), LampColor::Grey);
}

TEST_F(Controller, StoppingServesTheLampUpdatesOfEndingLinkThreads) {
  dlg.StartServer();
  const std::uint16_t port = testsupport::WaitForListeningPort(dlg.m_listenStream);
  ASSERT_NE(port, 0);

  // The phone runs on its own thread; the link thread's lamp updates need the window's thread.
  testsupport::LoopbackClient phone;
  std::optional<std::string> reply;
  std::atomic<bool> replied{false};
  platform::Thread client([&] {
    if (phone.Connect(port) && phone.SendIdentification("123456789012345")) {
      reply = phone.ReadExactly(Token("RSSRDY").size() + 1 + Token("My Server").size());
    }
    replied = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return replied.load(); }));
  ASSERT_TRUE(client.Join(10000));
  EXPECT_EQ(reply, Token("RSSRDY") + "\x01" + Token("My Server"));
  const auto link = dlg.m_links[0];
  ASSERT_TRUE(link->ThreadRunning(Channel::Stream));

  // The stop wakes the link thread, which sends its lamps to this thread while it waits.
  dlg.StopServer();
  EXPECT_FALSE(link->ThreadRunning(Channel::Stream));
  EXPECT_FALSE(dlg.m_streamListener.Running());
  EXPECT_TRUE(phone.WaitForClose());
}

TEST_F(Controller, LinkSettingsCopyTheRecord) {
  dlg.m_settings.Location = "Garage";
  dlg.m_settings.ServerPort = 9000;
  const LinkSettings s = dlg.CurrentLinkSettings();
  EXPECT_EQ(s.Location, "Garage");
  EXPECT_EQ(s.ServerPort, 9000);
  EXPECT_EQ(s.UseRouter, 0);
  EXPECT_EQ(s.PhoneIMEI[0], "123456789012345");
  EXPECT_EQ(s.AccessIMEI[0], 1);
}

TEST(ControllerSettings, ASavedRecordIsWhatTheNextControllerLoads) {
  char folder[] = "/tmp/orvelo-controller-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  ::setenv("XDG_CONFIG_HOME", folder, 1);
  {
    CRSServerDlg first;
    first.LoadSettings();  // a first run: nothing stored yet
    EXPECT_EQ(first.m_settings.ServerPort, 7800);
    first.m_settings.Location = "Garage";
    first.m_settings.ServerPassword = "s3cret";
    first.m_settings.AccessIMEI[5] = 1;
    first.SaveSettings();
  }
  CRSServerDlg second;
  second.LoadSettings();
  EXPECT_EQ(second.m_settings.Location, "Garage");
  EXPECT_EQ(second.m_settings.ServerPassword, "s3cret");
  EXPECT_EQ(second.m_settings.AccessIMEI[5], 1);
  std::filesystem::remove_all(folder);
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace

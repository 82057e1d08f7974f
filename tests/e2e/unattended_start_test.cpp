// The real program started with nobody in front of it: it serves while the boxes of its start
// stand unanswered on the screen, directly and through the relay; and a port it cannot open is
// said once, and served as soon as it is free.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/phone_run.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/server_under_test.h"
#include "tests/e2e/virtual_display.h"
#include "tests/support/wait_until.h"

namespace {

using e2e::WindowMatch;

const std::string kPhone = "123456789012345";
const std::string kPassword = "e2e-secret";
const std::string kSite = "E2E Unattended Site";
constexpr std::uint16_t kStreamPort = 7800;
constexpr std::uint16_t kCommandPort = 7801;
constexpr std::uint16_t kPhoneStreamPort = 7900;
constexpr std::uint16_t kPhoneCommandPort = 7901;
// Where the one network camera of the store would answer: nothing does.
constexpr std::uint16_t kDeadCameraPort = 8081;

const WindowMatch kMainWindow{"^Orvelo Server$"};
// What the start says of a camera it cannot reach, or of having no camera at all.
const WindowMatch kStartBox{"^(Orvelo Server Message|No Video Capture Hardware)$"};

IPCameraList DeadCamera() {
  IPCameraSettings camera;
  camera.server = "127.0.0.1";
  camera.port = kDeadCameraPort;
  IPCameraList list;
  list.AddIPCamera(camera);
  return list;
}

// A phone that streams ten pictures that decode, on the given ports.
void ExpectPhoneServed(const std::vector<std::string>& ports, const std::string& context) {
  std::vector<std::string> arguments{"--id", kPhone, "--password", kPassword, "--frames", "10"};
  arguments.insert(arguments.end(), ports.begin(), ports.end());
  const auto run = e2e::RunPhone(arguments);
  ASSERT_EQ(run.exitCode, 0) << run.output << "\n" << context;
  for (const char* expectation : {"result=ok", "frames=10", "decode_failures=0"}) {
    std::string message;
    EXPECT_TRUE(e2e::SummaryHolds(run.summary, expectation, message)) << message << "\n" << run.output;
  }
}

enum class Mode { Direct, Relay };

class StartUpBoxOpen : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    std::string why;
    if (!e2e::EnterPrivateNetwork(why) || !display_.Start(why)) GTEST_SKIP() << why;
  }

  void TearDown() override {
    if (IsSkipped()) return;
    EXPECT_EQ(server_.Stop(), 0) << server_.Output();
    if (relay_.Running()) {
      relay_.Signal(SIGTERM);
      EXPECT_EQ(relay_.Wait(20000), 0) << relay_.Output();
    }
  }

  bool RelaySignedOn(const std::string& channel) const {
    return relay_.Output().find("sign-on " + channel + " " + kPhone) != std::string::npos;
  }

  e2e::VirtualDisplay display_;
  e2e::ServerUnderTest server_;
  e2e::ChildProcess relay_;
};

TEST_P(StartUpBoxOpen, TheServerServesAPhoneWhileTheBoxStandsUnanswered) {
  const bool relay = GetParam() == Mode::Relay;
  ServerSettings settings = e2e::DirectModeSettings(kPhone, kPassword, kSite);
  settings.LastUpdate = std::time(nullptr);  // no relay configuration update is due
  std::vector<std::string> phonePorts;  // the phone's defaults: the server's own ports on 127.0.0.1
  if (relay) {
    settings.UseRouter = 1;
    settings.RouterPrimeIP = platform::kLoopbackAddress;
    settings.RouterSecondIP = platform::kLoopbackAddress;
    ASSERT_TRUE(relay_.Start(ORVELO_RELAY_PATH, {"--server-stream-port", std::to_string(kStreamPort),
                                                  "--server-command-port", std::to_string(kCommandPort),
                                                  "--phone-stream-port", std::to_string(kPhoneStreamPort),
                                                  "--phone-command-port", std::to_string(kPhoneCommandPort)}));
    for (std::uint16_t port : {kStreamPort, kCommandPort, kPhoneStreamPort, kPhoneCommandPort}) {
      ASSERT_TRUE(e2e::WaitListening(port)) << relay_.Output();
    }
    phonePorts = {"--stream-port", std::to_string(kPhoneStreamPort), "--command-port",
                  std::to_string(kPhoneCommandPort)};
  }
  ASSERT_TRUE(server_.Start(settings, DeadCamera(),
                            {"QT_QPA_PLATFORM=xcb",
                             std::string("LSAN_OPTIONS=suppressions=") + ORVELO_X11_LEAK_SUPPRESSIONS}));

  const auto boxes = display_.WaitForWindows(kStartBox);
  ASSERT_FALSE(boxes.empty()) << server_.Output();
  ASSERT_FALSE(display_.WaitForWindows(kMainWindow).empty()) << server_.Output();
  if (relay) {
    EXPECT_TRUE(testsupport::WaitUntil([&] { return RelaySignedOn("stream") && RelaySignedOn("command"); }))
        << relay_.Output();
  } else {
    ASSERT_TRUE(e2e::WaitListening(kStreamPort) && e2e::WaitListening(kCommandPort)) << server_.Output();
  }
  ExpectPhoneServed(phonePorts, server_.Output() + relay_.Output());
  // Nobody has answered it meanwhile.
  EXPECT_FALSE(display_.WaitForWindows(kStartBox, boxes.size()).empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, StartUpBoxOpen, ::testing::Values(Mode::Direct, Mode::Relay),
                         [](const auto& info) { return info.param == Mode::Direct ? "Direct" : "Relay"; });

// A socket bound to a port and not listening: the port is taken, and nothing listens on it.
class TakenPort {
 public:
  bool Take(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  ~TakenPort() { Release(); }

 private:
  int fd_ = -1;
};

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TEST(PortTaken, IsSaidOnceWithTheReasonNothingListensOnItAndItIsServedOnceFree) {
  std::string why;
  if (!e2e::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
  TakenPort taken;
  ASSERT_TRUE(taken.Take(kStreamPort)) << std::strerror(errno);
  e2e::ServerUnderTest server;
  ASSERT_TRUE(server.Start(e2e::DirectModeSettings(kPhone, kPassword, kSite)));
  const std::string message = "Orvelo Server Message: Can not listen on port 7800: Address already in use\n";
  ASSERT_TRUE(testsupport::WaitUntil([&] { return server.Output().find(message) != std::string::npos; }))
      << server.Output();
  ASSERT_TRUE(e2e::WaitListening(kCommandPort)) << server.Output();
  EXPECT_FALSE(e2e::IsListening(kStreamPort));

  taken.Release();
  ASSERT_TRUE(e2e::WaitListening(kStreamPort)) << server.Output();
  ExpectPhoneServed({}, server.Output());
  EXPECT_EQ(Count(server.Output(), message), 1u) << server.Output();
  EXPECT_EQ(server.Stop(), 0) << server.Output();
}

}  // namespace

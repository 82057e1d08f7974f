// Figures of the program's start: the real orvelo-server, offscreen, in a network namespace of
// this program's own, timed from its process start to its main window shown (reported by the
// program's test hook, ORVELO_UI_SCRIPT). Median over interleaved repetitions, for:
//   1. a configured store, no relay configuration update due (the reference);
//   2. the update due, no configuration server (the connection is refused);
//   3. the update due, orvelo-relay serving the line on port 7880;
//   4. the update due, the configuration server unreachable (its connection queue full, so the
//      connection attempt goes unanswered): bounded by the 2 s connect time;
//   5. the update due, a configuration server that takes the connection and never answers:
//      bounded by the 5 s total time;
//   6. an empty store, the first run's three dialogs answered at once by the hook.
// Needs root (or CAP_SYS_ADMIN) for the namespace. --repetitions N (default 7; cases 4 and 5 run
// at most 3 times).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "resources/resource_ids.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/server_under_test.h"
#include "tests/e2e/ui_script.h"
#include "tests/support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kConfigPort = 7880;
const std::string kPassword = "bench";

ServerSettings Configured(bool updateDue) {
  ServerSettings s;
  s.UseRouter = 0;
  s.ServerPort = 7800;
  s.ServerCmdPort = 7801;
  s.ServerPassword = kPassword;
  s.PhoneIMEI[0] = "356938035643809";
  s.AccessIMEI[0] = 1;
  if (!updateDue) s.LastUpdate = std::time(nullptr);
  return s;
}

std::vector<std::string> FirstRunSteps() {
  using namespace resources;
  const auto step = [](int id, const std::string& action) { return std::to_string(id) + " " + action; };
  return {step(IDD_SERVER_PASSWORD, "type 1040 " + kPassword), step(IDD_SERVER_PASSWORD, "type 1042 " + kPassword),
          step(IDD_SERVER_PASSWORD, "click 1"), step(IDD_ROUTER_INFO, "click 1"),
          step(IDD_ACCESS_SETTINGS, "click 1011"), step(IDD_ACCESS_SETTINGS, "type 1014 356938035643809"),
          step(IDD_ACCESS_SETTINGS, "click 1035"), step(IDD_ACCESS_SETTINGS, "click 1")};
}

// A socket on 127.0.0.1:port that listens and never accepts.
int Listener(std::uint16_t port, int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The relay case before leaves the port's closed connections waiting out their time; both
  // options, so the port binds whichever of them the relay's listener set.
  const int reuse = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0) {
    std::fprintf(stderr, "startup_bench: cannot listen on %u: %s\n", port, std::strerror(errno));
    std::exit(1);
  }
  return fd;
}

int Connect(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return fd;
}

// What sits on the configuration port during one case; undone when it goes.
class ConfigurationPort {
 public:
  enum class Kind { None, Relay, Unreachable, Silent };

  explicit ConfigurationPort(Kind kind) {
    switch (kind) {
      case Kind::None: break;
      case Kind::Relay:
        relay_.Start(ORVELO_RELAY_PATH, {"--config-port", std::to_string(kConfigPort), "--server-stream-port", "0",
                                         "--server-command-port", "0", "--phone-stream-port", "0",
                                         "--phone-command-port", "0"});
        e2e::WaitListening(kConfigPort);
        break;
      case Kind::Unreachable:
        // A queue of one, filled: further connection requests are dropped unanswered.
        fds_.push_back(Listener(kConfigPort, 0));
        for (int i = 0; i < 2; ++i) fds_.push_back(Connect(kConfigPort));
        break;
      case Kind::Silent:
        fds_.push_back(Listener(kConfigPort, 16));
        break;
    }
  }
  ~ConfigurationPort() {
    for (int fd : fds_) ::close(fd);
    if (relay_.Running()) {
      relay_.Signal(SIGTERM);
      relay_.Wait(20000);
    }
  }

 private:
  std::vector<int> fds_;
  e2e::ChildProcess relay_;
};

struct Case {
  const char* name;
  ConfigurationPort::Kind port;
  bool firstRun;
  bool updateDue;
  bool slow;  // runs at most 3 times
  std::vector<double> ms;
};

// One start: milliseconds from the process start to the main window shown; -1 when it failed.
double TimeOneStart(const Case& c) {
  ConfigurationPort port(c.port);
  e2e::ServerUnderTest server;
  const e2e::UiScript script(c.firstRun ? FirstRunSteps() : std::vector<std::string>{});
  const auto started = Clock::now();
  const bool launched = c.firstRun ? server.StartFirstRun({script.Environment()})
                                   : server.Start(Configured(c.updateDue), {script.Environment()});
  if (!launched) return -1;
  const bool shown = testsupport::WaitUntil(
      [&] { return e2e::ShownAt(server.Output(), resources::IDD_MAIN_WINDOW) != std::string::npos; }, 30000);
  const auto took = Clock::now() - started;
  if (!shown || server.Stop() != 0) {
    std::fprintf(stderr, "startup_bench: %s failed:\n%s\n", c.name, server.Output().c_str());
    return -1;
  }
  return std::chrono::duration<double, std::milli>(took).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 7;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc) {
      repetitions = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: startup_bench [--repetitions N]\n");
      return 2;
    }
  }
  std::string why;
  if (!e2e::EnterPrivateNetwork(why)) {
    std::fprintf(stderr, "startup_bench: %s\n", why.c_str());
    return 1;
  }
  using Kind = ConfigurationPort::Kind;
  std::vector<Case> cases = {
      {"configured, no update due (reference)", Kind::None, false, false, false, {}},
      {"configured, update due, no configuration server", Kind::None, false, true, false, {}},
      {"configured, update due, orvelo-relay serving the line", Kind::Relay, false, true, false, {}},
      {"configured, update due, configuration server unreachable", Kind::Unreachable, false, true, true, {}},
      {"configured, update due, configuration server never answers", Kind::Silent, false, true, true, {}},
      {"empty store, first run answered at once", Kind::None, true, true, false, {}},
  };
  for (int round = 0; round < repetitions; ++round) {
    for (Case& c : cases) {
      if (c.slow && round >= 3) continue;
      const double ms = TimeOneStart(c);
      if (ms < 0) return 1;
      c.ms.push_back(ms);
    }
  }
  const double reference = Median(cases[0].ms);
  std::printf("start to main window shown (median of interleaved runs)\n");
  for (const Case& c : cases) {
    std::printf("  %-62s %8.1f ms  %5.2fx  (%zu runs)\n", c.name, Median(c.ms), Median(c.ms) / reference,
                c.ms.size());
  }
  return 0;
}

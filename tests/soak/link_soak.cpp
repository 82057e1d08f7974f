// Reliability figures of the phone link, against the real orvelo-server in direct mode:
//  R3  50 silent clients on each port while a phone connects and streams: how soon the phone
//      has its first frame (goal 2 s) and how long each silent client is held (goal 10 s);
//  R4  10,000 connect, identify and close cycles on each port: the server's open descriptors and
//      resident memory afterwards against their baseline (goal: 1 descriptor, 1 MB).
// It takes about two minutes, most of it waiting for the server to come to rest.
// Prints one line per figure and exits with 0 when every goal is met.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/phone_run.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/server_under_test.h"
#include "tests/support/loopback_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::LoopbackClient;
using testsupport::Token;

const std::string kPhone = "123456789012345";
const std::string kStranger = "999999999999999";
const std::string kPassword = "soak-secret";
const std::string kSite = "Soak Site";
constexpr std::uint16_t kStreamPort = 7800;
constexpr std::uint16_t kCommandPort = 7801;
constexpr int kSilentPerPort = 50;
constexpr int kCyclesPerPort = 10000;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int Entries(const std::string& folder) {
  int count = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(folder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

int OpenDescriptors(pid_t pid) { return Entries("/proc/" + std::to_string(pid) + "/fd"); }
int Threads(pid_t pid) { return Entries("/proc/" + std::to_string(pid) + "/task"); }

long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    std::getline(status, key);
  }
  return -1;
}

int ConnectSilent(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    std::perror("silent client");
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

bool SilentClientsAndAPhone() {
  struct Silent {
    int fd;
    Clock::time_point connected;
    double heldMs = -1;
  };
  std::vector<Silent> silent;
  for (int i = 0; i < kSilentPerPort; ++i) {
    for (std::uint16_t port : {kStreamPort, kCommandPort}) {
      const int fd = ConnectSilent(port);
      if (fd < 0) return false;
      silent.push_back({fd, Clock::now()});
    }
  }
  const auto phoneStart = Clock::now();
  const e2e::PhoneRun phone = e2e::RunPhone(
      {"--id", kPhone, "--password", kPassword, "--frames", "1", "--timeout-ms", "30000"}, 60000);
  const double phoneMs = MsSince(phoneStart);
  const bool phoneOk = phone.exitCode == 0 && phone.summary.count("frames") && phone.summary.at("frames") == "1";

  // Every silent client is dropped by the server; how long each was held.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  std::size_t open = silent.size();
  while (open > 0 && Clock::now() < deadline) {
    std::vector<pollfd> fds;
    for (const Silent& s : silent) fds.push_back({s.heldMs < 0 ? s.fd : -1, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (std::size_t i = 0; i < silent.size(); ++i) {
      if (fds[i].revents == 0) continue;
      char byte;
      if (::recv(silent[i].fd, &byte, 1, MSG_DONTWAIT) > 0) continue;  // not expected: no reply
      silent[i].heldMs = MsSince(silent[i].connected);
      --open;
    }
  }
  double longest = 0;
  double shortest = 1e9;
  for (Silent& s : silent) {
    if (s.heldMs >= 0) {
      longest = std::max(longest, s.heldMs);
      shortest = std::min(shortest, s.heldMs);
    }
    ::close(s.fd);
  }
  const bool phoneInTime = phoneOk && phoneMs <= 2000;
  const bool droppedInTime = open == 0 && longest <= 10000 + 250;  // the time-out, and the server's turn
  std::printf("R3 phone first frame after %.0f ms behind %d silent clients (goal 2000 ms): %s%s\n", phoneMs,
              2 * kSilentPerPort, phoneInTime ? "met" : "NOT MET", phoneOk ? "" : " (the phone failed)");
  std::printf("R3 silent clients held %.0f to %.0f ms, %zu never dropped (goal 10000 ms): %s\n", shortest,
              longest, open, droppedInTime ? "met" : "NOT MET");
  if (!phoneOk) std::printf("%s\n", phone.output.c_str());
  return phoneInTime && droppedInTime;
}

// One client: connect, identify, read the whole answer, close.
bool Cycle(std::uint16_t port, const std::string& id) {
  std::string answer = Token("NOTRDY");
  if (id == kPhone) answer = port == kStreamPort ? Token("RSSRDY") + "\x01" + Token(kSite) : Token("CMDRDY");
  LoopbackClient client;
  return client.Connect(port) && client.SendIdentification(id) && client.ReadExactly(answer.size()) == answer;
}

int Cycles(int perPort) {
  int failed = 0;
  int kinds[4] = {};
  for (int i = 0; i < 2 * perPort; ++i) {
    const std::uint16_t port = i % 2 == 0 ? kStreamPort : kCommandPort;
    if (!Cycle(port, (i / 2) % 2 == 0 ? kPhone : kStranger)) {
      ++failed;
      ++kinds[i % 4];
    }
  }
  if (failed) {
    std::printf("   cycles without their answer: phone on the streaming port %d, on the command port %d, "
                "stranger %d and %d\n", kinds[0], kinds[1], kinds[2], kinds[3]);
  }
  return failed;
}

// The server's descriptors at rest: its link threads have let go of the last connections, and
// the worker threads the picture operations borrowed from Qt's pool (each with a descriptor of
// its own) have expired after their 30 s without work. The count must then hold for a second.
int SettledDescriptors(pid_t pid) {
  std::this_thread::sleep_for(std::chrono::seconds(31));
  int settled = OpenDescriptors(pid);
  for (int still = 0, round = 0; still < 5 && round < 100; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int now = OpenDescriptors(pid);
    still = now == settled ? still + 1 : 0;
    settled = now;
  }
  return settled;
}

bool ConnectionCycles(pid_t pid) {
  std::printf("R4 warm-up:\n");
  Cycles(100);  // warm-up: threads, pools and caches of a first run are not a leak
  const int baseFds = SettledDescriptors(pid);
  const int baseThreads = Threads(pid);
  const long baseKb = ResidentKb(pid);
  const auto start = Clock::now();
  std::printf("R4 cycles:\n");
  const int failed = Cycles(kCyclesPerPort);
  const double seconds = MsSince(start) / 1000;
  const int afterFds = SettledDescriptors(pid);
  const int afterThreads = Threads(pid);
  const long afterKb = ResidentKb(pid);
  const bool fdsBack = afterFds - baseFds <= 1;
  const bool memoryBack = afterKb - baseKb <= 1024;
  std::printf("R4 %d cycles on each port in %.1f s, %d failed\n", kCyclesPerPort, seconds, failed);
  std::printf("R4 descriptors %d before, %d after (goal +-1): %s\n", baseFds, afterFds, fdsBack ? "met" : "NOT MET");
  std::printf("R4 threads %d before, %d after\n", baseThreads, afterThreads);
  std::printf("R4 resident memory %ld kB before, %ld kB after, %+ld kB (goal +-1024 kB): %s\n", baseKb, afterKb,
              afterKb - baseKb, memoryBack ? "met" : "NOT MET");
  // Cycles that lost their answer are a fault of their own, shown above; the goal is what the
  // server holds afterwards.
  return fdsBack && memoryBack;
}

}  // namespace

int main() {
  std::string why;
  if (!e2e::EnterPrivateNetwork(why)) {
    std::fprintf(stderr, "no private network: %s\n", why.c_str());
    return 2;
  }
  e2e::ServerUnderTest server;
  if (!server.Start(e2e::DirectModeSettings(kPhone, kPassword, kSite)) || !e2e::WaitListening(kStreamPort) || !e2e::WaitListening(kCommandPort)) {
    std::fprintf(stderr, "the server did not start:\n%s\n", server.Output().c_str());
    return 2;
  }
  const bool r3 = SilentClientsAndAPhone();
  const bool r4 = ConnectionCycles(server.Pid());
  const auto stopped = server.Stop();
  if (stopped != 0) std::printf("server exit %d\n%s\n", stopped.value_or(-1), server.Output().c_str());
  return r3 && r4 && stopped == 0 ? 0 : 1;
}

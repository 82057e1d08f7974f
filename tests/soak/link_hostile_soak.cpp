// Hostile phones and a hostile relay against the real orvelo-server, each in a network namespace
// of the program's own and each against a server started for it alone:
//  H1  a stream request for cameras that do not exist on a one-camera server, acknowledged at
//      100,000 frames a second: the server's CPU while that phone is connected and after it has
//      gone, and how soon the same phone ID streams again (goal 2 s); a phone asking for 1,000
//      frames a second (the most orvelo-phone asks) of the camera there is: its frame rate and
//      the server's CPU against a phone that lets the server choose;
//  H2  a client that identifies with the phone's ID every 500 ms and never gives a password
//      while the real phone streams for 12 s: the phone's frame rate against a run alone;
//  H3  eight connections guessing passwords side by side for 10 s: answers per second; then the
//      right password's wait, and a wrong one's answer after it;
//  H4  a relay that answers each sign-on and hangs up: sign-ons per channel in 20 s (goal at
//      most 10) and the server's CPU;
//  H5  1,000 close-and-reconnect cycles of an allowed phone: connections not greeted (goal 0).
// It takes about three minutes. Prints one line per figure and exits with 0 when every goal is
// met.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/wire_codec.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/network_cameras.h"
#include "tests/support/process_cpu.h"
#include "tests/e2e/phone_run.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/server_under_test.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/loopback_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::LoopbackClient;
using testsupport::LoopbackListener;
using testsupport::Token;

const std::string kPhone = "123456789012345";
const std::string kPassword = "hostile-secret";
const std::string kSite = "Hostile Site";
constexpr std::uint16_t kStreamPort = 7800;
constexpr std::uint16_t kCommandPort = 7801;
const std::string kStreamReady = Token("RSSRDY") + "\x01" + Token(kSite);
const std::string kCommandReady = Token("CMDRDY");

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The share of one core the process took over the next `seconds`, in percent.
double CpuPercent(pid_t pid, double seconds) {
  const double before = testsupport::ProcessCpuSeconds(pid);
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return 100.0 * (testsupport::ProcessCpuSeconds(pid) - before) / (MsSince(start) / 1000.0);
}

class ClientSource final : public wire::Source {
 public:
  explicit ClientSource(LoopbackClient& client) : client_(client) {}
  bool Read(void* out, std::size_t count) override {
    const auto bytes = client_.ReadExactly(count, 5000);
    if (!bytes) return false;
    std::memcpy(out, bytes->data(), count);
    return true;
  }

 private:
  LoopbackClient& client_;
};

bool Greeted(LoopbackClient& client, std::uint16_t port) {
  const std::string& greeting = port == kStreamPort ? kStreamReady : kCommandReady;
  return client.Connect(port) && client.SendIdentification(kPhone) &&
         client.ReadExactly(greeting.size(), 5000) == greeting;
}

bool Authenticated(LoopbackClient& client, std::uint16_t port) {
  return Greeted(client, port) && client.SendToken(kPassword) &&
         client.ReadExactly(Token("PWDOK").size(), 5000) == Token("PWDOK");
}

std::string Acknowledgement(std::uint16_t number, std::uint32_t rate) {
  std::string token = "\x07";
  token += 'F';
  token += static_cast<char>(number & 0xFF);
  token += static_cast<char>(number >> 8);
  for (int i = 0; i < 4; ++i) token += static_cast<char>((rate >> (8 * i)) & 0xFF);
  return token + "\x0A";
}

// A server started for one figure, with the phone allowed and, when asked, one network camera.
class Server {
 public:
  bool Start(bool camera, const ServerSettings& settings = e2e::DirectModeSettings(kPhone, kPassword, kSite)) {
    IPCameraList list;
    if (camera) {
      picture_ = testpictures::Uniform(320, 240, 128);
      folder_ = std::make_unique<e2e::PictureFolder>(std::vector<const imaging::Picture*>{picture_.get()});
      std::string why;
      if (!cameras_.Start({folder_->Path()}, 25, why)) {
        std::fprintf(stderr, "no camera: %s\n", why.c_str());
        return false;
      }
      list = cameras_.List();
    }
    if (!server_.Start(settings, list)) return false;
    if (settings.UseRouter != 0) return true;
    if (!e2e::WaitListening(kStreamPort) || !e2e::WaitListening(kCommandPort)) {
      std::fprintf(stderr, "the server did not listen:\n%s\n", server_.Output().c_str());
      return false;
    }
    return true;
  }
  pid_t Pid() const { return server_.Pid(); }
  std::string Output() const { return server_.Output(); }
  bool Stop() {
    const auto stopped = server_.Stop();
    if (stopped != 0) std::printf("server exit %d\n%s\n", stopped.value_or(-1), server_.Output().c_str());
    return stopped == 0;
  }

 private:
  std::unique_ptr<imaging::Picture> picture_;
  std::unique_ptr<e2e::PictureFolder> folder_;
  e2e::NetworkCameras cameras_;
  e2e::ServerUnderTest server_;
};

e2e::PhoneRun Phone(const std::vector<std::string>& more) {
  std::vector<std::string> arguments{"--id", kPhone, "--password", kPassword, "--timeout-ms", "5000"};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return e2e::RunPhone(arguments, 60000);
}

double Fps(const e2e::PhoneRun& run) {
  return run.summary.count("fps") ? std::stod(run.summary.at("fps")) : 0;
}

bool MissingCameras() {
  Server server;
  if (!server.Start(true)) return false;
  const double idle = CpuPercent(server.Pid(), 3);

  // Cameras 1 and 2 of a server that has camera 0 only.
  LoopbackClient command;
  LoopbackClient stream;
  bool asked = Authenticated(command, kCommandPort) && Authenticated(stream, kStreamPort);
  const std::uint8_t params[6] = {40, 30, 20, 80, 4, 0b110};
  asked = asked && stream.SendRaw(std::string(reinterpret_cast<const char*>(params), 6)) &&
          stream.SendToken("SENDREFFR");
  ClientSource source(stream);
  wire::ReferenceRecord reference;
  for (int i = 0; i < 2; ++i) asked = asked && wire::ReadReferenceRecord(source, true, reference);
  asked = asked && command.SendRaw(Acknowledgement(0, 100000)) && stream.SendToken("SENDFRAME");
  const double connected = CpuPercent(server.Pid(), 5);
  command.Close();
  stream.Close();
  const auto closed = Clock::now();
  const e2e::PhoneRun again = Phone({"--frames", "1"});
  const double againMs = MsSince(closed);
  const bool servedAgain = again.exitCode == 0;
  const double gone = CpuPercent(server.Pid(), 5);

  const bool inTime = servedAgain && againMs <= 2000;
  const bool quiet = connected <= idle + 10 && gone <= idle + 10;
  std::printf("H1 request for missing cameras at 100,000 fps%s: server CPU idle %.1f %%, connected %.1f %%, "
              "after it left %.1f %%: %s\n",
              asked ? "" : " (the request failed)", idle, connected, gone, quiet ? "met" : "NOT MET");
  std::printf("H1 the same ID again after %.0f ms, %s (goal 2000 ms): %s\n", againMs,
              servedAgain ? "served" : "NOT SERVED", inTime ? "met" : "NOT MET");
  if (!servedAgain) std::printf("%s\n", again.output.c_str());
  return server.Stop() && inTime && quiet;
}

bool RateBeyondTheServers() {
  Server server;
  if (!server.Start(true)) return false;
  // The one camera there is, asked for at 1,000 frames a second, against the server's own pace.
  // The server's CPU is taken over the middle of each run.
  const auto measured = [&](const std::vector<std::string>& arguments, double& cpu) {
    std::thread measure([&] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      cpu = CpuPercent(server.Pid(), 3);
    });
    e2e::PhoneRun run = Phone(arguments);
    measure.join();
    return run;
  };
  double cpuAdaptive = 0;
  double cpuFast = 0;
  const e2e::PhoneRun adaptive = measured({"--seconds", "5"}, cpuAdaptive);
  const e2e::PhoneRun fast = measured({"--seconds", "5", "--rate", "1000"}, cpuFast);
  const bool paced = Fps(fast) <= Fps(adaptive) * 1.2 + 1;
  std::printf("H1 camera 0 at --rate 1000: %.1f fps, server CPU %.1f %%; adaptive: %.1f fps, CPU %.1f %%: %s\n",
              Fps(fast), cpuFast, Fps(adaptive), cpuAdaptive, paced ? "met" : "NOT MET");
  for (const e2e::PhoneRun* run : {&adaptive, &fast}) {
    if (run->exitCode != 0) std::printf("%s\n", run->output.c_str());
  }
  return server.Stop() && paced;
}

bool IdentityThief() {
  Server server;
  if (!server.Start(false)) return false;
  const e2e::PhoneRun alone = Phone({"--seconds", "12"});

  std::atomic<bool> stop{false};
  std::atomic<int> greeted{0};
  std::thread thief([&] {
    std::vector<std::unique_ptr<LoopbackClient>> held;
    while (!stop) {
      for (std::uint16_t port : {kStreamPort, kCommandPort}) {
        held.push_back(std::make_unique<LoopbackClient>());
        if (Greeted(*held.back(), port)) ++greeted;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  const e2e::PhoneRun robbed = Phone({"--seconds", "12"});
  stop = true;
  thief.join();
  const bool holds = robbed.exitCode == 0 && Fps(robbed) >= 0.9 * Fps(alone);
  if (!holds) std::printf("%s\nserver:\n%s\n", robbed.output.c_str(), server.Output().c_str());
  std::printf("H2 phone alone %.1f fps; beside a client identifying with its ID every 500 ms (%d greeted): "
              "%.1f fps, exit %d: %s\n",
              Fps(alone), greeted.load(), Fps(robbed), robbed.exitCode.value_or(-1), holds ? "met" : "NOT MET");
  return server.Stop() && holds;
}

// One guess: a wrong password on the command port; true when it was answered.
bool Guess(const std::string& password, const std::string& answer, int timeoutMs) {
  LoopbackClient client;
  return client.Connect(kCommandPort) && client.SendIdentification(kPhone) &&
         client.ReadExactly(kCommandReady.size(), timeoutMs) == kCommandReady && client.SendToken(password) &&
         client.ReadExactly(answer.size(), timeoutMs) == answer;
}

bool PasswordGuessing() {
  Server server;
  if (!server.Start(false)) return false;
  std::atomic<int> answered{0};
  const auto start = Clock::now();
  std::vector<std::thread> guessers;
  for (int i = 0; i < 8; ++i) {
    guessers.emplace_back([&] {
      while (MsSince(start) < 10000) {
        if (Guess("wrong", Token("NOPWD"), static_cast<int>(10000 - MsSince(start)) + 1)) ++answered;
      }
    });
  }
  for (auto& g : guessers) g.join();
  const double rate = answered / (MsSince(start) / 1000);
  const auto right = Clock::now();
  const bool rightAnswered = Guess(kPassword, Token("PWDOK"), 60000);
  const double rightMs = MsSince(right);
  const auto after = Clock::now();
  const bool wrongAnswered = Guess("wrong", Token("NOPWD"), 60000);
  const double wrongMs = MsSince(after);
  const bool slowed = answered <= 12;
  // The right password waits for the check still in its pause when the guessing stopped, then
  // for its own pause: at most two of the longest.
  const bool cleared = rightAnswered && rightMs <= 61000 && wrongAnswered && wrongMs <= 1000;
  std::printf("H3 %d wrong passwords answered in 10 s from 8 connections side by side, %.1f a second "
              "(goal at most 12): %s\n", answered.load(), rate, slowed ? "met" : "NOT MET");
  std::printf("H3 then the right password answered after %.0f ms%s (goal 61000 ms), a wrong one after it in "
              "%.0f ms%s (goal 1000 ms): %s\n",
              rightMs, rightAnswered ? "" : " (NOT ANSWERED)", wrongMs, wrongAnswered ? "" : " (NOT ANSWERED)",
              cleared ? "met" : "NOT MET");
  return server.Stop() && slowed && cleared;
}

bool HangingUpRelay() {
  ServerSettings settings;
  settings.UseRouter = 1;
  settings.ServerPort = kStreamPort;
  settings.ServerCmdPort = kCommandPort;
  settings.RouterPrimeIP = 0x7F000001u;
  settings.RouterSecondIP = 0x7F000001u;
  settings.LastUpdate = std::time(nullptr);  // no configuration update is due
  settings.ServerPassword = kPassword;
  settings.Location = kSite;
  settings.PhoneIMEI[0] = kPhone;
  settings.AccessIMEI[0] = 1;

  const std::string signOn = "\x64" + Token(kPhone) + Token("QRVSERVER_4.05.08") + Token(kSite);
  LoopbackListener streamListener;
  LoopbackListener commandListener;
  if (streamListener.Listen(0x7F000001u, kStreamPort) == 0 || commandListener.Listen(0x7F000001u, kCommandPort) == 0) {
    std::fprintf(stderr, "the relay's ports are taken\n");
    return false;
  }
  std::atomic<bool> stop{false};
  std::atomic<bool> counting{false};
  std::atomic<int> signOns[2] = {0, 0};
  const auto serve = [&](LoopbackListener& listener, int channel) {
    while (!stop) {
      LoopbackClient connection;
      if (!listener.Accept(connection, 100)) continue;
      if (connection.ReadExactly(signOn.size(), 2000) != signOn) continue;
      connection.SendRaw("\x01");
      if (counting) ++signOns[channel];
    }
  };
  std::thread streamRelay(serve, std::ref(streamListener), 0);
  std::thread commandRelay(serve, std::ref(commandListener), 1);
  Server server;
  const bool started = server.Start(false, settings);
  double cpu = 0;
  if (started) {
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the server's start
    counting = true;
    cpu = CpuPercent(server.Pid(), 20);
    counting = false;
  }
  stop = true;
  streamRelay.join();
  commandRelay.join();
  const bool calm = started && signOns[0] <= 10 && signOns[1] <= 10;
  std::printf("H4 a relay that answers and hangs up: %d streaming and %d command sign-ons in 20 s (goal at most "
              "10 each), server CPU %.1f %%: %s\n", signOns[0].load(), signOns[1].load(), cpu, calm ? "met" : "NOT MET");
  return started && server.Stop() && calm;
}

bool QuickReconnects() {
  Server server;
  if (!server.Start(false)) return false;
  constexpr int kCycles = 1000;
  // Closed as soon as both channels are greeted, or once both have authenticated as well.
  const std::pair<const char*, bool (*)(LoopbackClient&, std::uint16_t)> kinds[] = {
      {"greeted", Greeted}, {"greeted and authenticated", Authenticated}};
  bool kept = true;
  for (const auto& [what, cycle] : kinds) {
    int lost = 0;
    for (int i = 0; i < kCycles; ++i) {
      LoopbackClient stream;
      LoopbackClient command;
      if (!cycle(stream, kStreamPort) || !cycle(command, kCommandPort)) ++lost;
    }
    std::printf("H5 %d close-and-reconnect cycles of the phone, %d not %s on both channels (goal 0): %s\n",
                kCycles, lost, what, lost == 0 ? "met" : "NOT MET");
    kept = kept && lost == 0;
  }
  return server.Stop() && kept;
}

}  // namespace

// With arguments, only the figures they name (H1, H2, ...) are measured.
int main(int argc, char** argv) {
  std::string why;
  if (!e2e::EnterPrivateNetwork(why)) {
    std::fprintf(stderr, "no private network: %s\n", why.c_str());
    return 2;
  }
  const std::pair<const char*, bool (*)()> figures[] = {
      {"H1", MissingCameras}, {"H1", RateBeyondTheServers}, {"H2", IdentityThief},
      {"H3", PasswordGuessing}, {"H4", HangingUpRelay},     {"H5", QuickReconnects}};
  const std::vector<std::string> wanted(argv + 1, argv + argc);
  bool met = true;
  for (const auto& [name, figure] : figures) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
    met = figure() && met;
    std::fflush(stdout);
  }
  return met ? 0 : 1;
}

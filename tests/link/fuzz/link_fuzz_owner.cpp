#include "tests/link/fuzz/link_fuzz_owner.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "link/link_messages.h"

namespace linkfuzz {

namespace {

using Clock = std::chrono::steady_clock;

// A run that does not end within this long is a hang, reported as a crash.
constexpr auto kRunLimit = std::chrono::seconds(20);

void Hang(const char* where) {
  std::fprintf(stderr, "link did not finish: %s\n", where);
  std::abort();
}

// Reads and discards what the link sends, so its sends never block; false once the link closed.
bool Drain(int fd) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
  }
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t sent = 0;
  const auto start = Clock::now();
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!Drain(fd) || Clock::now() - start > kRunLimit) return;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    } else {
      return;  // the link has closed the connection already
    }
  }
}

// Waits until the peer has read everything written to a socket-pair end, has closed it, or has
// stopped reading (a phone in standby is not read from).
void WaitUntilRead(int fd) {
  constexpr auto kStill = std::chrono::milliseconds(20);
  int before = -1;
  auto since = Clock::now();
  for (;;) {
    int unread = 0;
    if (!Drain(fd) || ::ioctl(fd, SIOCOUTQ, &unread) != 0 || unread == 0) return;
    if (unread != before) {
      before = unread;
      since = Clock::now();
    } else if (Clock::now() - since > kStill) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Stops the link and waits until no thread of it holds it any more.
void Finish(std::shared_ptr<PhoneLink>& link) {
  link->Stop();
  const auto start = Clock::now();
  while (link.use_count() > 1) {
    if (Clock::now() - start > kRunLimit) Hang("stopping");
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  link.reset();
}

int Listen(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof sa;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0) {
    std::perror("relay listener");
    std::abort();
  }
  port = ntohs(sa.sin_port);
  return fd;
}

// The next connection within `ms`, or -1.
int AcceptWithin(int listening, int ms) {
  pollfd p{listening, POLLIN, 0};
  if (::poll(&p, 1, ms) != 1) return -1;
  return ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
}

struct RelayPorts {
  RelayPorts() {
    stream = Listen(streamPort);
    command = Listen(commandPort);
  }
  int stream, command;
  std::uint16_t streamPort = 0, commandPort = 0;
};

RelayPorts& Relay() {
  static RelayPorts ports;
  return ports;
}

}  // namespace

std::string Token(const std::string& text) {
  return std::string(1, static_cast<char>(text.size())) + text + "\n";
}

FuzzOwner::FuzzOwner(bool relay) {
  settings_.UseRouter = relay ? 1 : 0;
  settings_.Location = "Fuzz";
  settings_.PhoneIMEI[0] = kPhoneId;
  settings_.AccessIMEI[0] = 1;
  if (relay) {
    settings_.RouterPrimeIP = platform::kLoopbackAddress;
    settings_.RouterSecondIP = platform::kLoopbackAddress;
    settings_.ServerPort = Relay().streamPort;
    settings_.ServerCmdPort = Relay().commandPort;
  }
  timings_.keepAliveMs = 20;
  timings_.connectGateWaitMs = 200;
  timings_.relayConnectMs = 1000;
  timings_.relayRetryPauseMs = 1;
  timings_.relayRetryPauseCeilingMs = 4;
  timings_.sendTimeoutMs = 2000;
}

std::shared_ptr<PhoneLink> FuzzOwner::NewLink() {
  throttle_ = std::make_unique<PasswordThrottle>();
  auto link = std::make_shared<PhoneLink>(this, status_, kPhoneId, *throttle_, timings_);
  link->index = 0;
  return link;
}

bool FuzzOwner::PostLinkRequest(ui::UINT message, const std::shared_ptr<PhoneLink>& link) {
  if (message == WM_MOTION_CHECK) link->standby.MotionCheckDone();
  return true;
}

// A phone names the camera by a raw byte: anything may arrive here, and nothing may break.
void FuzzOwner::StartCameraRecording(int camera) { (void)IsCameraRecording(camera); }
void FuzzOwner::StopCameraRecording(int camera) { (void)IsCameraRecording(camera); }

void RunDirect(FuzzOwner& owner, Channel channel, std::span<const std::uint8_t> bytes) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  std::shared_ptr<PhoneLink> link = owner.NewLink();
  if (!link->AcceptConnection(channel, fds[0], platform::TickCount() + 10000)) Hang("taking the connection");
  WriteAll(fds[1], bytes);
  WaitUntilRead(fds[1]);
  ::close(fds[1]);
  Finish(link);
}

void RunDirectSignedIn(FuzzOwner& owner, Channel channel, std::span<const std::uint8_t> bytes) {
  const std::string password = Token("");
  std::vector<std::uint8_t> all(password.begin(), password.end());
  all.insert(all.end(), bytes.begin(), bytes.end());
  RunDirect(owner, channel, all);
}

void RunRelay(FuzzOwner& owner, std::span<const std::uint8_t> stream,
              std::span<const std::uint8_t> command) {
  RelayPorts& relay = Relay();
  std::shared_ptr<PhoneLink> link = owner.NewLink();
  link->StartLinkThreads();
  const int streamPeer = AcceptWithin(relay.stream, static_cast<int>(kRunLimit / std::chrono::milliseconds(1)));
  if (streamPeer < 0) Hang("connecting its streaming channel");
  WriteAll(streamPeer, stream);
  // The command channel connects once the streaming one stands; a refusal may keep it away.
  const int commandPeer = AcceptWithin(relay.command, 50);
  if (commandPeer >= 0) WriteAll(commandPeer, command);
  // TCP tells nothing of what the link has read: it is given a moment, while its sends are taken.
  for (int i = 0; i < 10; ++i) {
    const bool streamOpen = Drain(streamPeer);
    const bool commandOpen = commandPeer >= 0 && Drain(commandPeer);
    if (!streamOpen && !commandOpen) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(streamPeer);
  if (commandPeer >= 0) ::close(commandPeer);
  Finish(link);
  // Connections the link made again before it stopped.
  for (int listening : {relay.stream, relay.command}) {
    for (int fd; (fd = AcceptWithin(listening, 0)) >= 0;) ::close(fd);
  }
}

}  // namespace linkfuzz

#include "tools/relay/relay_service.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <system_error>
#include <vector>

#include "link/channel_io.h"
#include "link/link_exceptions.h"
#include "link/phone_id.h"
#include "platform/clock.h"
#include "platform/threading.h"
#include "tools/relay/config_server.h"
#include "tools/relay/event_text.h"
#include "tools/relay/pass_through.h"
#include "tools/relay/sign_on.h"

namespace {

constexpr int kBacklog = 64;
// Connections taken from one listener per wake, so one busy port cannot starve the others.
constexpr int kAcceptsPerWake = 16;
// Pause after the system ran out of descriptors or memory, so a full table does not spin a core.
constexpr std::uint32_t kAcceptRetryPauseMs = 100;

}  // namespace

// Keeps a connection where Stop finds it, for as long as a worker serves it.
class RelayService::Tracked {
 public:
  Tracked(RelayService& service, std::shared_ptr<RelayPeer> peer)
      : service_(service), peer_(std::move(peer)), tracked_(service_.Track(peer_)) {}
  ~Tracked() { service_.Untrack(peer_); }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  explicit operator bool() const { return tracked_; }

 private:
  RelayService& service_;
  std::shared_ptr<RelayPeer> peer_;
  bool tracked_;
};

namespace {

const char* RoleName(int role) {
  static const char* const kNames[] = {"server stream", "server command", "phone stream",
                                       "phone command"};
  return kNames[role];
}

// The role's word in the "listening" line.
const char* RoleKey(int role) {
  static const char* const kKeys[] = {"server-stream", "server-command", "phone-stream",
                                      "phone-command"};
  return kKeys[role];
}

}  // namespace

RelayService::RelayService(const RelayOptions& options, EventSink events)
    : options_(options),
      events_(std::move(events)),
      config_([this](const std::string& line) { Event(line); }) {}

RelayService::~RelayService() { Stop(); }

void RelayService::Event(const std::string& line) {
  std::lock_guard lock(eventMutex_);
  if (events_) events_(line);
}

std::string RelayService::OpenListener(Role role, std::uint16_t port) {
  const std::string where = Endpoint(options_.address, port) + " (" +
                            RoleName(static_cast<int>(role)) + " port)";
  const platform::SocketHandle fd = platform::CreateTcpSocket();
  if (fd == platform::kNoSocket) return "cannot make a socket for " + where + ": " + std::strerror(errno);
  platform::SocketSlot socket(fd);
  int err = platform::Bind(fd, options_.address, port);
  if (err == 0) err = platform::Listen(fd, kBacklog);
  if (err != 0) return "cannot listen on " + where + ": " + std::strerror(err);
  // The hub accepts only when poll says a connection waits; non-blocking, a connection that
  // went away in between cannot hold it up.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  Listener& listener = listeners_[listenerCount_++];
  listener.role = role;
  listener.socket.Adopt(socket.Release());
  return {};
}

std::string RelayService::Start() {
  {
    std::lock_guard lock(mutex_);
    if (running_) return "the relay is already running";
  }
  if (!wakeup_.Valid()) return std::string("cannot make an event descriptor: ") + std::strerror(errno);
  const struct {
    Role role;
    std::uint16_t port;
    std::uint16_t* actual;
  } wanted[] = {
      {Role::ServerStream, options_.serverStreamPort, &ports_.serverStream},
      {Role::ServerCommand, options_.serverCommandPort, &ports_.serverCommand},
      {Role::PhoneStream, options_.phoneStreamPort, &ports_.phoneStream},
      {Role::PhoneCommand, options_.phoneCommandPort, &ports_.phoneCommand},
  };
  ports_ = {};
  listenerCount_ = 0;
  const auto closeAll = [this] {
    for (std::size_t j = 0; j < listenerCount_; ++j) listeners_[j].socket.ShutdownAndClose();
    listenerCount_ = 0;
    ports_ = {};
  };
  for (std::size_t i = 0; i < kRoles; ++i) {
    const std::string error = OpenListener(wanted[i].role, wanted[i].port);
    if (!error.empty()) {
      closeAll();
      return error;
    }
    *wanted[i].actual = platform::LocalPort(listeners_[i].socket.Handle());
  }
  if (options_.serveConfiguration) {
    std::string reason;
    ports_.config = config_.Bind(options_.address, options_.configPort, reason);
    if (ports_.config == 0) {
      closeAll();
      return "cannot listen on " + Endpoint(options_.address, options_.configPort) +
             " (config port): " + reason;
    }
  }
  wakeup_.Drain();
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
    running_ = true;
  }
  // Announced before the first connection can be served, so it is the first line.
  std::string line = "listening";
  for (std::size_t i = 0; i < kRoles; ++i) {
    line += std::string(" ") + RoleKey(static_cast<int>(wanted[i].role)) + " " +
            Endpoint(options_.address, *wanted[i].actual);
  }
  if (options_.serveConfiguration) line += " config " + Endpoint(options_.address, ports_.config);
  Event(line);
  if (options_.serveConfiguration) {
    config_.Start(ConfigurationLine(options_.primary, options_.secondary, ports_.serverStream,
                                    ports_.serverCommand),
                  options_.handshakeTimeoutMs);
  }
  try {
    hub_ = std::thread([this] { Hub(); });
  } catch (const std::system_error& e) {
    Stop();
    return std::string("cannot start the relay's thread: ") + e.what();
  }
  return {};
}

void RelayService::Stop() {
  {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    stopping_ = true;
  }
  wakeup_.Signal();
  if (hub_.joinable()) hub_.join();
  config_.Stop();
  for (std::size_t i = 0; i < listenerCount_; ++i) listeners_[i].socket.ShutdownAndClose();
  listenerCount_ = 0;
  for (const WaitingServer& server : room_.TakeAll()) server.peer->socket.ShutdownAndClose();
  std::unique_lock lock(mutex_);
  for (const auto& peer : tracked_) peer->socket.ShutdownAndClose();
  idle_.wait(lock, [this] { return workers_ == 0; });
  running_ = false;
}

void RelayService::Hub() {
  for (;;) {
    const std::vector<WaitingServer> waiting = room_.Snapshot();
    // Pinned while polled, so no descriptor closed meanwhile is reused under the poll.
    std::deque<platform::SocketSlot::Use> pins;
    std::vector<pollfd> polled;
    polled.reserve(1 + listenerCount_ + waiting.size());
    polled.push_back({wakeup_.Fd(), POLLIN, 0});
    for (std::size_t i = 0; i < listenerCount_; ++i) {
      polled.push_back({pins.emplace_back(listeners_[i].socket).fd(), POLLIN, 0});
    }
    // A waiting server sends nothing until its phone is joined; only its close matters here.
    for (const WaitingServer& server : waiting) {
      polled.push_back({pins.emplace_back(server.peer->socket).fd(), POLLRDHUP, 0});
    }
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno != EINTR) platform::Sleep(kAcceptRetryPauseMs);
      continue;
    }
    // Drained before the stop is looked at: a Stop that signals after the look finds its
    // signal still pending at the next poll, not drained away with an earlier one.
    if (polled[0].revents != 0) wakeup_.Drain();
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    for (std::size_t i = 0; i < listenerCount_; ++i) {
      if (polled[1 + i].revents != 0) AcceptOn(listeners_[i]);
    }
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      if (polled[1 + listenerCount_ + i].revents != 0) DropIfWaiting(waiting[i].peer);
    }
  }
}

void RelayService::AcceptOn(Listener& listener) {
  const platform::SocketSlot::Use use(listener.socket);
  for (int n = 0; n < kAcceptsPerWake; ++n) {
    const int fd = ::accept4(use.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == ECONNABORTED || errno == EINTR) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        Event(std::string("cannot accept on the ") + RoleName(static_cast<int>(listener.role)) +
              " port: " + std::strerror(errno));
        platform::Sleep(kAcceptRetryPauseMs);
      }
      return;
    }
    auto peer = std::make_shared<RelayPeer>(fd, RemoteEndpoint(fd));
    const std::size_t open = OpenConnections();
    if (open >= options_.maxConnections) {
      peer->socket.ShutdownAndClose();
      Event("refused connection on the " + std::string(RoleName(static_cast<int>(listener.role))) +
            " port from " + peer->from + ": " + std::to_string(open) + " connections open");
      continue;
    }
    std::function<void()> work;
    switch (listener.role) {
      case Role::ServerStream: work = [this, peer] { ServeServer(RelayChannel::Stream, peer); }; break;
      case Role::ServerCommand: work = [this, peer] { ServeServer(RelayChannel::Command, peer); }; break;
      case Role::PhoneStream: work = [this, peer] { ServePhone(RelayChannel::Stream, peer); }; break;
      case Role::PhoneCommand: work = [this, peer] { ServePhone(RelayChannel::Command, peer); }; break;
    }
    if (!Spawn(std::move(work))) peer->socket.ShutdownAndClose();
  }
}

void RelayService::DropIfWaiting(const std::shared_ptr<RelayPeer>& peer) {
  const std::optional<WaitingServer> server = room_.Remove(peer);
  if (!server) return;
  server->peer->socket.ShutdownAndClose();
  Event(std::string("dropped ") + ChannelName(server->channel) + " " + Word(server->phoneId) +
        " from " + server->peer->from + ": server closed while waiting");
}

std::size_t RelayService::OpenConnections() const {
  std::lock_guard lock(mutex_);
  return workers_ + room_.Count();
}

bool RelayService::Spawn(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  try {
    std::thread([this, work = std::move(work)] {
      work();
      std::lock_guard done(mutex_);
      --workers_;
      idle_.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  ++workers_;
  return true;
}

bool RelayService::Track(const std::shared_ptr<RelayPeer>& peer) {
  std::lock_guard lock(mutex_);
  if (stopping_) return false;
  tracked_.insert(peer);
  return true;
}

void RelayService::Untrack(const std::shared_ptr<RelayPeer>& peer) {
  std::lock_guard lock(mutex_);
  tracked_.erase(peer);
}

bool RelayService::ParkAndAnnounce(WaitingServer server, const std::string& version) {
  std::lock_guard events(eventMutex_);
  const std::string line = std::string("sign-on ") + ChannelName(server.channel) + " " +
                           Word(server.phoneId) + " site " + Quoted(server.site) +
                           " version " + Quoted(version) + " from " + server.peer->from;
  std::optional<WaitingServer> replaced;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    replaced = room_.Park(std::move(server));
  }
  wakeup_.Signal();
  if (events_) events_(line);
  if (replaced) {
    replaced->peer->socket.ShutdownAndClose();
    if (events_) {
      events_(std::string("replaced ") + ChannelName(replaced->channel) + " " +
              Word(replaced->phoneId) + " from " + replaced->peer->from);
    }
  }
  return true;
}

void RelayService::ServeServer(RelayChannel channel, const std::shared_ptr<RelayPeer>& peer) {
  const Tracked tracked(*this, peer);
  if (!tracked) {
    peer->socket.ShutdownAndClose();
    return;
  }
  wire::RelaySignOn signOn;
  try {
    const platform::SocketDeadline deadline(peer->socket, options_.handshakeTimeoutMs);
    signOn = ReadServerSignOn(peer->socket);
    const std::string fault = SignOnFault(signOn);
    if (!fault.empty()) {
      SendByte(peer->socket, wire::kSignOnRefused);
      peer->socket.ShutdownAndClose();
      Event(std::string("refused sign-on ") + ChannelName(channel) + " from " + peer->from + ": " +
            fault);
      return;
    }
    SendByte(peer->socket, wire::kSignOnAccepted);
  } catch (const QRVSExceptionRestart&) {
    peer->socket.ShutdownAndClose();
    Event(std::string("dropped server ") + ChannelName(channel) + " from " + peer->from +
          ": no complete sign-on");
    return;
  }
  // Kept in the form a server keeps its links' IDs in, and compared with a phone's ID as a
  // server compares them.
  WaitingServer server{channel, NormalisePhoneId(signOn.phoneId), std::move(signOn.site), peer};
  if (!ParkAndAnnounce(std::move(server), signOn.version)) peer->socket.ShutdownAndClose();
}

void RelayService::ServePhone(RelayChannel channel, const std::shared_ptr<RelayPeer>& phone) {
  const Tracked tracked(*this, phone);
  if (!tracked) {
    phone->socket.ShutdownAndClose();
    return;
  }
  const char* name = ChannelName(channel);
  // Until the phone is paired; the pass-through that follows has no time limit.
  std::optional<platform::SocketDeadline> deadline(std::in_place, phone->socket,
                                                   options_.handshakeTimeoutMs);
  std::string phoneId;
  try {
    phoneId = ReadPhoneIdentification(phone->socket);
  } catch (const QRVSExceptionRestart&) {
    phone->socket.ShutdownAndClose();
    Event(std::string("dropped phone ") + name + " from " + phone->from + ": no complete identification");
    return;
  }

  const std::optional<WaitingServer> server = room_.Take(channel, phoneId);
  if (!server) {
    try {
      SendText(phone->socket, wire::kNotReady);
    } catch (const QRVSExceptionRestart&) {
      // The phone left first; it is refused all the same.
    }
    phone->socket.ShutdownAndClose();
    Event(std::string("refused phone ") + name + " " + Word(phoneId) + " from " + phone->from +
          ": no server signed on");
    return;
  }
  // The hub lets go of the connection it watched.
  wakeup_.Signal();
  const std::shared_ptr<RelayPeer>& serverPeer = server->peer;
  const Tracked trackedServer(*this, serverPeer);
  const auto closeBoth = [&] {
    phone->socket.ShutdownAndClose();
    serverPeer->socket.ShutdownAndClose();
  };
  if (!trackedServer) {
    closeBoth();
    return;
  }
  try {
    if (channel == RelayChannel::Stream) {
      SendStreamReady(phone->socket, server->site);
    } else {
      SendText(phone->socket, wire::kCommandReady);
    }
  } catch (const QRVSExceptionRestart&) {
    closeBoth();
    Event(std::string("dropped phone ") + name + " " + Word(phoneId) + " from " + phone->from +
          ": closed before its readiness reply");
    return;
  }
  deadline.reset();
  Event(std::string("paired ") + name + " " + Word(phoneId) + " phone " + phone->from +
        " server " + serverPeer->from);
  const PassedBytes passed = PassThrough(phone->socket, serverPeer->socket);
  closeBoth();
  Event(std::string("closed ") + name + " " + Word(phoneId) + ": phone sent " +
        std::to_string(passed.fromFirst) + " bytes, server sent " + std::to_string(passed.fromSecond) +
        " bytes");
}

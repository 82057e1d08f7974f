// The relay: servers sign on at its server ports and wait there, one connection per phone ID and
// channel; a phone that identifies at a phone port is joined with the waiting connection of its
// ID and channel, and from then on the relay passes bytes through both ways. Optionally it also
// serves the configuration line that tells servers where the relay is.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/socket.h"
#include "tools/relay/config_server.h"
#include "tools/relay/relay_options.h"
#include "tools/relay/relay_peer.h"
#include "tools/relay/waiting_room.h"
#include "tools/relay/wakeup.h"

struct RelayPorts {
  std::uint16_t serverStream = 0;
  std::uint16_t serverCommand = 0;
  std::uint16_t phoneStream = 0;
  std::uint16_t phoneCommand = 0;
  std::uint16_t config = 0;  // 0 when the configuration is not served
};

class RelayService {
 public:
  // One line per event (listening, sign-on, replacement, pairing, refusal, end of a pair, …),
  // called from any of the relay's threads, one call at a time.
  using EventSink = std::function<void(const std::string& line)>;

  RelayService(const RelayOptions& options, EventSink events);
  ~RelayService();
  RelayService(const RelayService&) = delete;
  RelayService& operator=(const RelayService&) = delete;

  // Binds every port and starts serving. On failure nothing is left open and the text names
  // the port and the reason; empty on success.
  std::string Start();
  // Closes every port and connection and waits for every thread of the relay to end.
  void Stop();

  // The ports listened on, with those the system chose; valid after a successful Start.
  RelayPorts Ports() const { return ports_; }
  std::size_t WaitingCount() const { return room_.Count(); }
  // Connections served now: waiting servers, and those a thread serves (a joined pair counts
  // once, for its one thread). New connections are closed while it is at the limit.
  std::size_t OpenConnections() const;

 private:
  enum class Role { ServerStream, ServerCommand, PhoneStream, PhoneCommand };
  static constexpr std::size_t kRoles = 4;

  struct Listener {
    Role role = Role::ServerStream;
    platform::SocketSlot socket;
  };

  std::string OpenListener(Role role, std::uint16_t port);
  void Hub();
  void AcceptOn(Listener& listener);
  void DropIfWaiting(const std::shared_ptr<RelayPeer>& peer);
  // Runs `work` on a thread of its own, counted so Stop can wait for it; false when stopping or
  // no thread could be made.
  bool Spawn(std::function<void()> work);
  // While tracked, a connection is shut down by Stop.
  bool Track(const std::shared_ptr<RelayPeer>& peer);
  void Untrack(const std::shared_ptr<RelayPeer>& peer);
  class Tracked;

  void ServeServer(RelayChannel channel, const std::shared_ptr<RelayPeer>& peer);
  void ServePhone(RelayChannel channel, const std::shared_ptr<RelayPeer>& peer);
  // Parks a signed-on connection and announces it, under the event lock so no pairing with it
  // is announced first; false when stopping.
  bool ParkAndAnnounce(WaitingServer server, const std::string& version);
  void Event(const std::string& line);

  const RelayOptions options_;
  const EventSink events_;
  RelayPorts ports_;
  ConfigurationServer config_;
  std::array<Listener, kRoles> listeners_;
  std::size_t listenerCount_ = 0;
  WaitingRoom room_;
  Wakeup wakeup_;
  std::thread hub_;

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  bool running_ = false;
  bool stopping_ = false;
  std::size_t workers_ = 0;
  std::set<std::shared_ptr<RelayPeer>> tracked_;

  std::mutex eventMutex_;
};

// The servers' signed-on connections that wait for their phone, per channel and phone ID. At
// most one waits for each ID on each channel: the newest sign-on replaces the older one.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/relay/relay_peer.h"

struct WaitingServer {
  RelayChannel channel = RelayChannel::Stream;
  std::string phoneId;
  std::string site;
  std::shared_ptr<RelayPeer> peer;
};

class WaitingRoom {
 public:
  // Parks a connection; returns the one of the same channel and phone ID it replaces, if any.
  std::optional<WaitingServer> Park(WaitingServer server);
  // Takes the connection that waits on this channel for this phone.
  std::optional<WaitingServer> Take(RelayChannel channel, const std::string& phoneId);
  // Takes this connection out if it still waits.
  std::optional<WaitingServer> Remove(const std::shared_ptr<RelayPeer>& peer);
  std::vector<WaitingServer> TakeAll();
  std::vector<WaitingServer> Snapshot() const;
  std::size_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::vector<WaitingServer> waiting_;
};

#include "tools/relay/waiting_room.h"

#include <algorithm>
#include <utility>

#include "link/phone_id.h"

namespace {

template <typename Predicate>
std::optional<WaitingServer> TakeWhere(std::vector<WaitingServer>& waiting, Predicate matches) {
  const auto it = std::find_if(waiting.begin(), waiting.end(), matches);
  if (it == waiting.end()) return std::nullopt;
  WaitingServer found = std::move(*it);
  waiting.erase(it);
  return found;
}

}  // namespace

std::optional<WaitingServer> WaitingRoom::Park(WaitingServer server) {
  std::lock_guard lock(mutex_);
  const RelayChannel channel = server.channel;
  const std::string phoneId = server.phoneId;
  std::optional<WaitingServer> replaced = TakeWhere(waiting_, [&](const WaitingServer& w) {
    return w.channel == channel && SamePhoneId(w.phoneId, phoneId);
  });
  waiting_.push_back(std::move(server));
  return replaced;
}

std::optional<WaitingServer> WaitingRoom::Take(RelayChannel channel, const std::string& phoneId) {
  std::lock_guard lock(mutex_);
  return TakeWhere(waiting_, [&](const WaitingServer& w) {
    return w.channel == channel && SamePhoneId(w.phoneId, phoneId);
  });
}

std::optional<WaitingServer> WaitingRoom::Remove(const std::shared_ptr<RelayPeer>& peer) {
  std::lock_guard lock(mutex_);
  return TakeWhere(waiting_, [&](const WaitingServer& w) { return w.peer == peer; });
}

std::vector<WaitingServer> WaitingRoom::TakeAll() {
  std::lock_guard lock(mutex_);
  return std::exchange(waiting_, {});
}

std::vector<WaitingServer> WaitingRoom::Snapshot() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

std::size_t WaitingRoom::Count() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

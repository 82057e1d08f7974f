#include "link/pending_identifications.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <poll.h>
#include <sys/socket.h>

#include "platform/clock.h"

namespace {

void Drop(platform::SocketHandle socket) { platform::SocketSlot(socket).ShutdownAndClose(); }

bool Expired(std::uint32_t deadline, std::uint32_t now) {
  return static_cast<std::int32_t>(deadline - now) <= 0;
}

}  // namespace

PendingIdentifications::~PendingIdentifications() {
  for (const Pending& p : pending_) Drop(p.socket);
}

void PendingIdentifications::Add(platform::SocketHandle socket) {
  if (pending_.size() >= kCapacity) {
    Drop(pending_.front().socket);
    pending_.pop_front();
  }
  Pending pending{socket, platform::TickCount() + timeoutMs_, {}, {}};
  pending.received.reserve(wire::kIdentificationBytes);
  pending_.push_back(std::move(pending));
}

int PendingIdentifications::NearestTimeoutMs() const {
  if (pending_.empty()) return -1;
  const std::uint32_t now = platform::TickCount();
  std::int32_t nearest = INT32_MAX;
  for (const Pending& p : pending_) nearest = std::min(nearest, static_cast<std::int32_t>(p.deadline - now));
  return std::max<std::int32_t>(nearest, 0);
}

PendingIdentifications::Progress PendingIdentifications::ReadArrived(Pending& pending) {
  for (;;) {
    std::uint8_t byte = 0;
    const ssize_t n = ::recv(pending.socket, &byte, 1, MSG_DONTWAIT);
    if (n == 1) {
      // The codec's reader tells when the bytes so far make a whole identification.
      pending.received.push_back(byte);
      wire::BufferSource source(pending.received);
      if (wire::ReadIdentification(source, pending.identification)) return Progress::Complete;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Progress::Waiting;
    return Progress::Dropped;  // closed by the client, or failed
  }
}

std::vector<PendingIdentifications::Identified> PendingIdentifications::Wait(
    platform::SocketSlot& listening, bool& acceptReady) {
  acceptReady = false;
  std::vector<Identified> identified;
  {
    const platform::SocketSlot::Use use(listening);
    if (use.fd() == platform::kNoSocket) {
      acceptReady = true;  // closed: the caller's accept fails and it sees why
      return identified;
    }
    std::vector<pollfd> fds;
    fds.reserve(pending_.size() + 1);
    fds.push_back({use.fd(), POLLIN, 0});
    for (const Pending& p : pending_) fds.push_back({p.socket, POLLIN, 0});
    const int rc = ::poll(fds.data(), fds.size(), NearestTimeoutMs());
    if (rc < 0) return identified;  // interrupted: the caller comes back
    acceptReady = fds[0].revents != 0;
    std::size_t i = 1;
    for (auto it = pending_.begin(); it != pending_.end(); ++i) {
      const Progress progress = fds[i].revents != 0 ? ReadArrived(*it) : Progress::Waiting;
      if (progress == Progress::Complete) identified.push_back({it->socket, it->identification.phoneId, it->deadline});
      if (progress == Progress::Dropped) Drop(it->socket);
      it = progress == Progress::Waiting ? std::next(it) : pending_.erase(it);
    }
  }
  const std::uint32_t now = platform::TickCount();
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (Expired(it->deadline, now)) {
      Drop(it->socket);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  return identified;
}

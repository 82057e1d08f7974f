#include "link/link_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Probes start after a minute of silence and repeat every 10 s; six unanswered ones drop it.
constexpr int kRelayKeepAliveIdleSeconds = 60;
constexpr int kRelayKeepAliveIntervalSeconds = 10;
constexpr int kRelayKeepAliveProbes = 6;

}  // namespace

void PrepareLinkSocket(platform::SocketHandle socket, std::uint32_t sendTimeoutMs) {
  platform::SetSendTimeout(socket, sendTimeoutMs);
  platform::SetUserTimeout(socket, sendTimeoutMs);
  // Every record goes out in one send: Nagle would only hold its last segment back until the
  // phone's delayed acknowledgement.
  platform::SetNoDelay(socket, true);
}

void PrepareRelaySocket(platform::SocketHandle socket, std::uint32_t sendTimeoutMs) {
  PrepareLinkSocket(socket, sendTimeoutMs);
  platform::SetKeepAlive(socket, true);
  platform::SetKeepAliveTiming(socket, kRelayKeepAliveIdleSeconds, kRelayKeepAliveIntervalSeconds,
                               kRelayKeepAliveProbes);
}

bool ConnectionGone(platform::SocketSlot& slot) {
  const platform::SocketSlot::Use use(slot);
  if (use.fd() == platform::kNoSocket) return true;
  pollfd p{use.fd(), POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

std::string PeerAddress(platform::SocketSlot& slot) {
  const platform::SocketSlot::Use use(slot);
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (use.fd() == platform::kNoSocket || ::getpeername(use.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      address.ss_family != AF_INET) {
    return {};
  }
  return platform::FormatAddress(ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr));
}

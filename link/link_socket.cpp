#include "link/link_socket.h"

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

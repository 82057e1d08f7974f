// The names a browser may reach the web viewer by, which its certificate holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace web {

// Listening on every address.
inline constexpr std::uint32_t kAnyAddress = 0;

// The host name, every IPv4 address the endpoint listens on (each of the machine's interface
// addresses when it listens on all of them: `listenAddress` kAnyAddress), and localhost. The
// host name comes first.
std::vector<std::string> ServerNames(std::uint32_t listenAddress);

// The address to show the user in "https://ADDRESS:PORT/": the listening address, or the
// machine's first address that is not loopback when the endpoint listens on all of them.
std::string AddressToOpen(std::uint32_t listenAddress);

}  // namespace web

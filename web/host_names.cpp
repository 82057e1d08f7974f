#include "web/host_names.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>

#include "platform/socket.h"

namespace web {

namespace {

// The IPv4 addresses of the machine's interfaces that are up, in the order getifaddrs gives.
std::vector<std::uint32_t> InterfaceAddresses() {
  std::vector<std::uint32_t> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    const std::uint32_t value = ntohl(address->sin_addr.s_addr);
    if (std::find(out.begin(), out.end(), value) == out.end()) out.push_back(value);
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace

std::vector<std::string> ServerNames(std::uint32_t listenAddress) {
  std::vector<std::string> names;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') names.emplace_back(host);
  names.emplace_back("localhost");
  std::vector<std::uint32_t> addresses;
  if (listenAddress == kAnyAddress) {
    addresses = InterfaceAddresses();
  } else {
    addresses.push_back(listenAddress);
  }
  if (std::find(addresses.begin(), addresses.end(), platform::kLoopbackAddress) == addresses.end() &&
      listenAddress == kAnyAddress) {
    addresses.push_back(platform::kLoopbackAddress);
  }
  for (std::uint32_t address : addresses) names.push_back(platform::FormatAddress(address));
  return names;
}

std::string AddressToOpen(std::uint32_t listenAddress) {
  return platform::FormatAddress(listenAddress == kAnyAddress ? platform::DefaultListenAddress() : listenAddress);
}

}  // namespace web

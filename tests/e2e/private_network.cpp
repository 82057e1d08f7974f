#include "tests/e2e/private_network.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace e2e {

bool EnterPrivateNetwork(std::string& why) {
  if (::unshare(CLONE_NEWNET) != 0) {
    why = std::string("no network namespace of our own (unshare: ") + std::strerror(errno) +
          "); these tests need root or CAP_SYS_ADMIN";
    return false;
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::string("no socket in the new namespace: ") + std::strerror(errno);
    return false;
  }
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  if (!up) why = std::string("cannot bring loopback up: ") + std::strerror(errno);
  ::close(fd);
  return up;
}

bool AddLoopbackAddress(const std::string& address, std::string& why) {
  in_addr parsed{};
  if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1 || (ntohl(parsed.s_addr) >> 24) != 127) {
    why = address + " is not an address of 127.0.0.0/8";
    return false;
  }
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    why = std::string("no socket: ") + std::strerror(errno);
    return false;
  }
  // An alias of its own ("lo:2" for 127.0.0.2), alone in its /32: the kernel then answers from it.
  ifreq request{};
  std::snprintf(request.ifr_name, IFNAMSIZ, "lo:%u", ntohl(parsed.s_addr) & 0xFFu);
  auto* in = reinterpret_cast<sockaddr_in*>(&request.ifr_addr);
  in->sin_family = AF_INET;
  in->sin_addr = parsed;
  bool added = ::ioctl(fd, SIOCSIFADDR, &request) == 0;
  if (added) {
    in->sin_addr.s_addr = htonl(0xFFFFFFFFu);
    added = ::ioctl(fd, SIOCSIFNETMASK, &request) == 0;
  }
  if (!added) why = "cannot add " + address + " to loopback: " + std::strerror(errno);
  ::close(fd);
  return added;
}

}  // namespace e2e

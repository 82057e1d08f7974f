#include "platform/socket.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "platform/clock.h"

namespace platform {

namespace {

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  return sa;
}

int ErrorOf(int rc) { return rc == 0 ? 0 : errno; }

// Waits until the socket is ready for `events` or the slot's deadline passes.
bool WaitReady(const SocketSlot::Use& use, short events) {
  const int remaining = use.RemainingMs();
  if (remaining < 0) return true;
  pollfd p{use.fd(), events, 0};
  for (;;) {
    const int left = use.RemainingMs();
    const int rc = poll(&p, 1, left);
    if (rc > 0) return true;
    if (rc == 0) {
      errno = ETIMEDOUT;
      return false;
    }
    if (errno != EINTR) return false;
  }
}

}  // namespace

SocketSlot::~SocketSlot() {
  std::unique_lock lock(mutex_);
  if (fd_ != kNoSocket) ::close(fd_);
  for (SocketHandle fd : pendingClose_) ::close(fd);
}

bool SocketSlot::Empty() const {
  std::lock_guard lock(mutex_);
  return fd_ == kNoSocket;
}

SocketHandle SocketSlot::Handle() const {
  std::lock_guard lock(mutex_);
  return fd_;
}

void SocketSlot::Adopt(SocketHandle fd) {
  ShutdownAndClose();
  std::lock_guard lock(mutex_);
  if (sealed_) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

void SocketSlot::Seal() {
  std::lock_guard lock(mutex_);
  sealed_ = true;
}

void SocketSlot::Unseal() {
  std::lock_guard lock(mutex_);
  sealed_ = false;
}

SocketHandle SocketSlot::Release() {
  std::lock_guard lock(mutex_);
  const SocketHandle fd = fd_;
  fd_ = kNoSocket;
  return fd;
}

SocketSlot::CloseResult SocketSlot::ShutdownAndClose() {
  std::unique_lock lock(mutex_);
  CloseResult result;
  if (fd_ == kNoSocket) return result;
  result.shutdownError = ErrorOf(::shutdown(fd_, SHUT_RDWR));
  if (users_ == 0) {
    result.closeError = ErrorOf(::close(fd_));
  } else {
    // A call still runs on it: the last one to leave closes it.
    pendingClose_.push_back(fd_);
  }
  fd_ = kNoSocket;
  return result;
}

void SocketSlot::CloseIfUnused(std::unique_lock<std::mutex>&) {
  if (users_ != 0) return;
  for (SocketHandle fd : pendingClose_) ::close(fd);
  pendingClose_.clear();
}

void SocketSlot::SetDeadline(std::uint32_t deadlineTick) {
  std::lock_guard lock(mutex_);
  hasDeadline_ = true;
  deadline_ = deadlineTick;
}

void SocketSlot::ClearDeadline() {
  std::lock_guard lock(mutex_);
  hasDeadline_ = false;
}

SocketDeadline::SocketDeadline(SocketSlot& slot, std::uint32_t milliseconds) : slot_(slot) {
  slot_.SetDeadline(TickCount() + milliseconds);
}

SocketDeadline::~SocketDeadline() { slot_.ClearDeadline(); }

SocketSlot::Use::Use(SocketSlot& slot) : slot_(slot) {
  std::lock_guard lock(slot_.mutex_);
  fd_ = slot_.fd_;
  hasDeadline_ = slot_.hasDeadline_;
  deadline_ = slot_.deadline_;
  ++slot_.users_;
}

SocketSlot::Use::~Use() {
  std::unique_lock lock(slot_.mutex_);
  --slot_.users_;
  slot_.CloseIfUnused(lock);
}

int SocketSlot::Use::RemainingMs() const {
  if (!hasDeadline_) return -1;
  const std::int32_t left = static_cast<std::int32_t>(deadline_ - TickCount());
  return left > 0 ? left : 0;
}

SocketHandle CreateTcpSocket() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  return fd < 0 ? kNoSocket : fd;
}

int SetKeepAlive(SocketHandle fd, bool on) {
  const int value = on ? 1 : 0;
  return ErrorOf(::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value));
}

int SetSendBufferSize(SocketHandle fd, int bytes) {
  return ErrorOf(::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes));
}

int SetReceiveBufferSize(SocketHandle fd, int bytes) {
  return ErrorOf(::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes));
}

int SetSendTimeout(SocketHandle fd, std::uint32_t milliseconds) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
  tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
  return ErrorOf(::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv));
}

int SetUserTimeout(SocketHandle fd, std::uint32_t milliseconds) {
  const unsigned value = milliseconds;
  return ErrorOf(::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &value, sizeof value));
}

int SetNoDelay(SocketHandle fd, bool on) {
  const int value = on ? 1 : 0;
  return ErrorOf(::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value));
}

int SetKeepAliveTiming(SocketHandle fd, int idleSeconds, int intervalSeconds, int probes) {
  if (::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds) != 0 ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds) != 0) {
    return errno;
  }
  return ErrorOf(::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes));
}

int Bind(SocketHandle fd, std::uint32_t address, std::uint16_t port) {
  const int reuse = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  const sockaddr_in sa = MakeAddress(address, port);
  return ErrorOf(::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
}

int Listen(SocketHandle fd, int backlog) { return ErrorOf(::listen(fd, backlog)); }

SocketHandle Accept(SocketSlot& listening) {
  SocketSlot::Use use(listening);
  if (use.fd() == kNoSocket) {
    errno = EBADF;
    return kNoSocket;
  }
  for (;;) {
    const int fd = ::accept4(use.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != EINTR) return kNoSocket;
  }
}

int Connect(SocketSlot& slot, std::uint32_t address, std::uint16_t port, int timeoutMs) {
  SocketSlot::Use use(slot);
  if (use.fd() == kNoSocket) return EBADF;
  const sockaddr_in sa = MakeAddress(address, port);
  if (timeoutMs <= 0) {
    return ErrorOf(::connect(use.fd(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
  }
  const int flags = ::fcntl(use.fd(), F_GETFL);
  ::fcntl(use.fd(), F_SETFL, flags | O_NONBLOCK);
  int err = ErrorOf(::connect(use.fd(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa));
  if (err == EINPROGRESS) {
    pollfd p{use.fd(), POLLOUT, 0};
    const int rc = ::poll(&p, 1, timeoutMs);
    if (rc == 0) {
      err = ETIMEDOUT;
    } else if (rc < 0) {
      err = errno;
    } else {
      socklen_t len = sizeof err;
      ::getsockopt(use.fd(), SOL_SOCKET, SO_ERROR, &err, &len);
    }
  }
  ::fcntl(use.fd(), F_SETFL, flags);
  return err;
}

ssize_t Send(SocketSlot& slot, const void* data, std::size_t length) {
  SocketSlot::Use use(slot);
  if (use.fd() == kNoSocket) {
    errno = EBADF;
    return -1;
  }
  if (!WaitReady(use, POLLOUT)) return -1;
  for (;;) {
    const ssize_t n = ::send(use.fd(), data, length, MSG_NOSIGNAL);
    if (n >= 0 || errno != EINTR) return n;
  }
}

ssize_t Receive(SocketSlot& slot, void* data, std::size_t length) {
  SocketSlot::Use use(slot);
  if (use.fd() == kNoSocket) {
    errno = EBADF;
    return -1;
  }
  if (!WaitReady(use, POLLIN)) return -1;
  for (;;) {
    const ssize_t n = ::recv(use.fd(), data, length, 0);
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::uint16_t LocalPort(SocketHandle fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

std::uint32_t InetAddr(const std::string& dotted) {
  // inet_aton reads up to the first blank and ignores the rest; a text with a blank in it is no
  // address.
  for (const char c : dotted) {
    if (std::isspace(static_cast<unsigned char>(c))) return kAddressNone;
  }
  in_addr address{};
  if (::inet_aton(dotted.c_str(), &address) == 0) return kAddressNone;
  return ntohl(address.s_addr);
}

std::string FormatAddress(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                (address >> 8) & 0xFF, address & 0xFF);
  return text;
}

std::uint32_t DefaultListenAddress() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return kLoopbackAddress;
  std::uint32_t found = kLoopbackAddress;
  for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
    if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
    const auto* sa = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
    const std::uint32_t address = ntohl(sa->sin_addr.s_addr);
    if ((address >> 24) == 127) continue;
    found = address;
    break;
  }
  ::freeifaddrs(list);
  return found;
}

}  // namespace platform

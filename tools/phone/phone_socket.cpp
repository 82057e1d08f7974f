/*
 * Wraps a TCP connection in buffered reads with time limits and complete writes. Fill is where
 * bytes enter the buffer, between begin_ and end_, and ReadExactly hands them out, so one receive
 * can serve several small reads. Because of that buffer, every wait for readability has to look
 * there before it polls the descriptor. SocketReader puts a single deadline over all the reads of
 * one record.
 */
#include "tools/phone/phone_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace phone {

namespace {

using Clock = std::chrono::steady_clock;

// Never returns a negative number, which poll would take as a wait without limit.
int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool Resolve(const std::string& host, std::uint16_t port, sockaddr_in& address, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (rc != 0 || found == nullptr) {
    error = "cannot resolve host '" + host + "': " + ::gai_strerror(rc);
    return false;
  }
  // The hints ask for AF_INET only, so the first result is a sockaddr_in and the copy has the
  // right size. The lookup was given no service, so the port is filled in by hand.
  std::memcpy(&address, found->ai_addr, sizeof address);
  address.sin_port = htons(port);
  ::freeaddrinfo(found);
  return true;
}

}  // namespace

PhoneSocket::~PhoneSocket() { Close(); }

bool PhoneSocket::Connect(const std::string& host, std::uint16_t port, int timeoutMs,
                          std::string& error) {
  // Drops any earlier connection and its buffered bytes, so the same object can be used for
  // another attempt.
  Close();
  sockaddr_in address{};
  if (!Resolve(host, port, address, error)) return false;
  const std::string where = host + ":" + std::to_string(port);
  // Non-blocking while connecting, so that poll can limit the wait to timeoutMs.
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) {
    error = std::string("cannot create a socket: ") + std::strerror(errno);
    return false;
  }
  int rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{fd_, POLLOUT, 0};
    rc = ::poll(&p, 1, timeoutMs);
    if (rc == 0) {
      error = "cannot connect to " + where + ": no answer within " + std::to_string(timeoutMs) + " ms";
      Close();
      return false;
    }
    // The socket also becomes writable when the connection fails, so SO_ERROR has to tell the
    // outcome. It is copied to errno so that the message below serves immediate and delayed
    // failures alike.
    int soError = 0;
    socklen_t length = sizeof soError;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &length);
    errno = soError;
    rc = soError == 0 ? 0 : -1;
  }
  if (rc != 0) {
    error = "cannot connect to " + where + ": " + std::strerror(errno);
    Close();
    return false;
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  // Acknowledgements are tiny and must not wait for more bytes to join them.
  const int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return true;
}

void PhoneSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Clearing the descriptor makes a second Close harmless. received_ is kept, so the byte count
  // runs on across reconnects.
  fd_ = -1;
  begin_ = end_ = 0;
}

bool PhoneSocket::SendAll(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t sent = 0;
  while (sent < count) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would end the process by default. A send may take only part of the data, hence the loop.
    const ssize_t n = ::send(fd_, bytes + sent, count - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool PhoneSocket::SendWritten(const wire::Writer& message) {
  // A writer that reports an error sends nothing, so the server does not see a partly built
  // message.
  return message.Ok() && SendAll(message.Written().data(), message.Written().size());
}

bool PhoneSocket::SendToken(std::string_view text) {
  std::uint8_t token[wire::kTokenBytes];
  wire::Writer out(token);
  out.Text(text);
  return SendWritten(out);
}

bool PhoneSocket::Fill(int timeoutMs) {
  if (fd_ < 0) return false;
  // Starting again at the front gives recv the whole buffer. With no room left it would be asked
  // for 0 bytes and return 0, which reads as a closed connection.
  if (begin_ == end_) begin_ = end_ = 0;
  pollfd p{fd_, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc <= 0) return false;
  ssize_t n;
  do {
    n = ::recv(fd_, buffer_.data() + end_, buffer_.size() - end_, 0);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  end_ += static_cast<std::size_t>(n);
  received_ += static_cast<std::uint64_t>(n);
  return true;
}

bool PhoneSocket::ReadExactly(void* out, std::size_t count, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto* target = static_cast<std::uint8_t*>(out);
  while (count > 0) {
    // The socket is read only when the buffer is empty. To read 100 bytes with 30 buffered, it
    // takes the 30, refills, takes at most 70 and leaves the rest for the next read.
    if (begin_ == end_ && !Fill(MillisecondsLeft(deadline))) return false;
    const std::size_t take = std::min(count, end_ - begin_);
    std::memcpy(target, buffer_.data() + begin_, take);
    begin_ += take;
    target += take;
    count -= take;
  }
  return true;
}

bool PhoneSocket::ReadToken(std::string& text, int timeoutMs) {
  SocketReader reader(*this, timeoutMs);
  return wire::ReadText(reader, text);
}

bool PhoneSocket::WaitReadable(int timeoutMs) {
  // poll knows nothing of bytes already moved into the buffer, such as a second token that came
  // along with the first.
  if (begin_ != end_) return true;
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

bool PhoneSocket::WaitForClose(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Whatever is still unread is thrown away here and in the loop, since only the end of the
  // connection matters.
  begin_ = end_ = 0;
  while (fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, MillisecondsLeft(deadline)) <= 0) return false;
    const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
    if (n == 0) return true;
    // A reset also means that the server has closed the connection.
    if (n < 0) return errno == ECONNRESET;
  }
  return true;
}

// The deadline is fixed here and not at each Read: with 10000 ms, a header that takes 4000 leaves
// 6000 for the body.
SocketReader::SocketReader(PhoneSocket& socket, int timeoutMs)
    : socket_(socket), deadline_(Clock::now() + std::chrono::milliseconds(timeoutMs)) {}

bool SocketReader::Read(void* out, std::size_t count) {
  return socket_.ReadExactly(out, count, MillisecondsLeft(deadline_));
}

unsigned WaitAnyReadable(PhoneSocket& first, PhoneSocket& second, int timeoutMs) {
  unsigned ready = (first.WaitReadable(0) ? 1u : 0u) | (second.WaitReadable(0) ? 2u : 0u);
  if (ready != 0) return ready;
  pollfd p[2] = {{first.Descriptor(), POLLIN, 0}, {second.Descriptor(), POLLIN, 0}};
  if (::poll(p, 2, timeoutMs) <= 0) return 0;
  // Any event counts, including a hang-up or an error, so the caller goes on to read and learns of
  // the closed channel from the failed read.
  return (p[0].revents != 0 ? 1u : 0u) | (p[1].revents != 0 ? 2u : 0u);
}

}  // namespace phone

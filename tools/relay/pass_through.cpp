#include "tools/relay/pass_through.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <cerrno>
#include <cstddef>
#include <memory>

namespace {

constexpr std::size_t kBufferBytes = 16384;
// How long bytes read before a close may take to reach the other side.
constexpr int kFlushMs = 5000;

// Bytes read from one socket and not yet written to the other.
struct Direction {
  int from;
  int to;
  std::array<std::uint8_t, kBufferBytes> buffer;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint64_t passed = 0;

  bool Pending() const { return begin < end; }
};

enum class Step { Going, Closed, Failed };

Step Read(Direction& d) {
  const ssize_t n = ::recv(d.from, d.buffer.data(), d.buffer.size(), 0);
  if (n > 0) {
    d.begin = 0;
    d.end = static_cast<std::size_t>(n);
    return Step::Going;
  }
  if (n == 0) return Step::Closed;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Step::Going : Step::Failed;
}

Step Write(Direction& d) {
  const ssize_t n = ::send(d.to, d.buffer.data() + d.begin, d.end - d.begin, MSG_NOSIGNAL);
  if (n >= 0) {
    d.begin += static_cast<std::size_t>(n);
    d.passed += static_cast<std::uint64_t>(n);
    return Step::Going;
  }
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Step::Going : Step::Failed;
}

// Non-blocking, and without Nagle's delay: the relay must not hold back the small fields the
// two ends exchange, or a writer's second small send would wait for the reader's delayed ack.
void PrepareSocket(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

PassedBytes PassThrough(platform::SocketSlot& first, platform::SocketSlot& second) {
  const platform::SocketSlot::Use a(first);
  const platform::SocketSlot::Use b(second);
  if (a.fd() == platform::kNoSocket || b.fd() == platform::kNoSocket) return {};
  PrepareSocket(a.fd());
  PrepareSocket(b.fd());

  // On the heap: two buffers are too large for a thread's stack to carry comfortably.
  auto directions = std::make_unique<std::array<Direction, 2>>();
  Direction& forward = (*directions)[0];
  Direction& backward = (*directions)[1];
  forward.from = backward.to = a.fd();
  forward.to = backward.from = b.fd();

  bool closing = false;
  std::chrono::steady_clock::time_point flushDeadline;
  for (;;) {
    if (closing && !forward.Pending() && !backward.Pending()) break;
    pollfd p[2] = {{a.fd(), 0, 0}, {b.fd(), 0, 0}};
    for (int i = 0; i < 2; ++i) {
      Direction& d = (*directions)[i];
      if (d.Pending()) {
        p[1 - i].events |= POLLOUT;
      } else if (!closing) {
        p[i].events |= POLLIN;
      }
    }
    // A socket asked for nothing is left out, or its hang-up would wake the loop without end.
    for (pollfd& q : p) {
      if (q.events == 0) q.fd = -1;
    }
    int timeout = -1;
    if (closing) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          flushDeadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      timeout = static_cast<int>(left.count());
    }
    const int rc = ::poll(p, 2, timeout);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) break;

    bool failed = false;
    for (int i = 0; i < 2 && !failed; ++i) {
      Direction& d = (*directions)[i];
      const pollfd& from = p[i];
      const pollfd& to = p[1 - i];
      if (d.Pending() && (to.revents & (POLLOUT | POLLERR | POLLHUP))) {
        failed = Write(d) == Step::Failed;
      } else if (!d.Pending() && !closing && (from.revents & (POLLIN | POLLERR | POLLHUP))) {
        const Step step = Read(d);
        failed = step == Step::Failed;
        if (step == Step::Closed) {
          closing = true;
          flushDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFlushMs);
        }
      }
    }
    if (failed) break;
  }
  return {forward.passed, backward.passed};
}

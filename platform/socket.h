// TCP sockets on POSIX, standing in for WinSock 2.
//
// A socket handle is kept in a SocketSlot, the location the protocol routines read it from at
// every call. Another thread may shut the slot down at any time to make a blocked call fail; the
// descriptor itself is closed only when no call is using it, so a closed number can never be
// reused under a thread that is still reading it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include <sys/types.h>

namespace platform {

using SocketHandle = int;
// "No socket". Descriptor 0 is a valid socket on Linux, so none is never written as 0.
constexpr SocketHandle kNoSocket = -1;

// INADDR_NONE: the result of a text that is not a dotted address.
constexpr std::uint32_t kAddressNone = 0xFFFFFFFFu;
constexpr std::uint32_t kLoopbackAddress = 0x7F000001u;

class SocketSlot {
 public:
  SocketSlot() = default;
  explicit SocketSlot(SocketHandle fd) : fd_(fd) {}
  SocketSlot(const SocketSlot&) = delete;
  SocketSlot& operator=(const SocketSlot&) = delete;
  ~SocketSlot();

  bool Empty() const;
  SocketHandle Handle() const;
  // Stores a socket; a socket already held is shut down and closed first. A sealed slot closes
  // the socket at once instead, so a thread that made it finds it failing.
  void Adopt(SocketHandle fd);
  // Sealing makes sure a socket made after a stop began is never left open behind it.
  void Seal();
  void Unseal();
  // Gives the socket up without closing it; the slot becomes empty.
  SocketHandle Release();
  // Shuts the socket down in both directions and closes it; the slot becomes empty. Returns the
  // shutdown and close results (0 or an errno value) for callers that report them.
  struct CloseResult {
    int shutdownError = 0;
    int closeError = 0;
  };
  CloseResult ShutdownAndClose();

  // Pins the socket for one call: while a Use lives, the descriptor stays open.
  class Use {
   public:
    explicit Use(SocketSlot& slot);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    SocketHandle fd() const { return fd_; }
    // Milliseconds left before the slot's deadline; -1 when there is none.
    int RemainingMs() const;

   private:
    SocketSlot& slot_;
    SocketHandle fd_;
    bool hasDeadline_;
    std::uint32_t deadline_;
  };

 private:
  friend class SocketDeadline;
  void SetDeadline(std::uint32_t deadlineTick);
  void ClearDeadline();
  void CloseIfUnused(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  SocketHandle fd_ = kNoSocket;
  int users_ = 0;
  std::vector<SocketHandle> pendingClose_;  // shut down, closed when the last call leaves
  bool sealed_ = false;
  bool hasDeadline_ = false;
  std::uint32_t deadline_ = 0;
};

// Calls on the slot fail with ETIMEDOUT once `milliseconds` have passed from the guard's making,
// until the guard goes: a call that throws can never leave the deadline behind on the socket.
class SocketDeadline {
 public:
  SocketDeadline(SocketSlot& slot, std::uint32_t milliseconds);
  ~SocketDeadline();
  SocketDeadline(const SocketDeadline&) = delete;
  SocketDeadline& operator=(const SocketDeadline&) = delete;

 private:
  SocketSlot& slot_;
};

// Creates an IPv4 TCP socket; kNoSocket on failure (errno set).
SocketHandle CreateTcpSocket();

// Socket options. Each returns 0 or an errno value.
int SetKeepAlive(SocketHandle fd, bool on);
int SetSendBufferSize(SocketHandle fd, int bytes);
int SetReceiveBufferSize(SocketHandle fd, int bytes);
// SO_SNDTIMEO: a blocking send that can hand nothing to the system within the time fails with
// EAGAIN.
int SetSendTimeout(SocketHandle fd, std::uint32_t milliseconds);
// TCP_USER_TIMEOUT: the connection is dropped when sent data stays unacknowledged this long.
int SetUserTimeout(SocketHandle fd, std::uint32_t milliseconds);
// TCP_NODELAY: small segments go out at once instead of waiting for the peer's acknowledgement.
int SetNoDelay(SocketHandle fd, bool on);
// When keepalive probes start on an idle connection, their interval, and how many unanswered
// probes drop it.
int SetKeepAliveTiming(SocketHandle fd, int idleSeconds, int intervalSeconds, int probes);

// Binds to an address in host byte order and a port. The socket may bind a port that still has
// connections in TIME_WAIT, as a Windows socket may, so a restarted server gets its port back.
int Bind(SocketHandle fd, std::uint32_t address, std::uint16_t port);
int Listen(SocketHandle fd, int backlog);
// Waits for a connection on the slot's listening socket; kNoSocket on failure or shutdown.
SocketHandle Accept(SocketSlot& listening);
// Connects the slot's socket; 0 or an errno value. A time-out of 0 waits as long as the system does.
int Connect(SocketSlot& slot, std::uint32_t address, std::uint16_t port, int timeoutMs = 0);

// One send of up to `length` bytes; never raises SIGPIPE. Returns the count sent or -1 (errno set).
ssize_t Send(SocketSlot& slot, const void* data, std::size_t length);
// One receive of up to `length` bytes: the count, 0 when the peer closed, -1 on error (errno set).
ssize_t Receive(SocketSlot& slot, void* data, std::size_t length);

// The port a bound socket has (for sockets bound to port 0).
std::uint16_t LocalPort(SocketHandle fd);

// Dotted-address conversion with the inet_addr rule, as inet_aton reads it: one to four parts,
// each decimal, octal (a leading 0) or hex (0x), the last filling the bytes left ("10.0.0" is
// 10.0.0.0, "127.1" 127.0.0.1, "010.0.0.1" 8.0.0.1). kAddressNone for anything else, a text with
// a blank in it included, which makes 255.255.255.255 indistinguishable from an error and so
// never an address.
std::uint32_t InetAddr(const std::string& dotted);
std::string FormatAddress(std::uint32_t address);

// The address the listeners bind: the machine's first IPv4 interface address that is not
// loopback, in the order getifaddrs gives them; 127.0.0.1 when there is none.
std::uint32_t DefaultListenAddress();

}  // namespace platform

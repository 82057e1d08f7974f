// A raw-bytes TCP client on loopback, for speaking to the server exactly as a phone would, or
// deliberately not as it should (half a token, silence, an early close).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace testsupport {

class LoopbackClient {
 public:
  LoopbackClient() = default;
  ~LoopbackClient();
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  // A receive buffer of `receiveBuffer` bytes (0: the system's) makes a peer that stops reading
  // fill the server's side soon.
  bool Connect(std::uint16_t port, int timeoutMs = 5000, int receiveBuffer = 0);
  // Takes a connected socket, such as one a test server accepted.
  void Adopt(int fd);
  bool SendRaw(const std::string& bytes);
  // A text token: length byte, text, 0x0A.
  bool SendToken(const std::string& text);
  // The identification a phone sends first: a lead byte, its ID and three further texts.
  bool SendIdentification(const std::string& phoneId);
  // Exactly `count` bytes, or nothing when the peer closes or the time-out passes first.
  std::optional<std::string> ReadExactly(std::size_t count, int timeoutMs = 10000);
  // True when the peer closes the connection (after any further bytes) within the time-out.
  bool WaitForClose(int timeoutMs = 10000);
  // Ends the sending side only (the peer reads the end), so the peer's own close can be awaited.
  void CloseSending();
  void Close();

 private:
  int fd_ = -1;
};

// A listening socket on a loopback address, for tests that play a server the program connects
// to (a relay, a camera).
class LoopbackListener {
 public:
  LoopbackListener() = default;
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // Port 0 lets the system choose; returns the port listened on, or 0.
  std::uint16_t Listen(std::uint32_t address, std::uint16_t port = 0);
  // The next connection, or false after the time-out.
  bool Accept(LoopbackClient& connection, int timeoutMs = 10000);
  void Close();

 private:
  int fd_ = -1;
};

// A token as the server frames it.
std::string Token(const std::string& text);

}  // namespace testsupport

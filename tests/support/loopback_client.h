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

  bool Connect(std::uint16_t port, int timeoutMs = 5000);
  bool SendRaw(const std::string& bytes);
  // A text token: length byte, text, 0x0A.
  bool SendToken(const std::string& text);
  // The identification a phone sends first: a lead byte, its ID and three further texts.
  bool SendIdentification(const std::string& phoneId);
  // Exactly `count` bytes, or nothing when the peer closes or the time-out passes first.
  std::optional<std::string> ReadExactly(std::size_t count, int timeoutMs = 10000);
  // True when the peer closes the connection (after any further bytes) within the time-out.
  bool WaitForClose(int timeoutMs = 10000);
  void Close();

 private:
  int fd_ = -1;
};

// A token as the server frames it.
std::string Token(const std::string& text);

}  // namespace testsupport

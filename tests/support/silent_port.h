// A loopback port that takes every connection and reads what it is sent, but never answers: a
// camera that hangs after accepting. It counts the requests waiting for an answer.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class SilentPort {
 public:
  SilentPort() = default;
  ~SilentPort();
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

  // Listens on a port the system chooses; false when it cannot.
  bool Open();
  std::uint16_t Port() const { return port_; }
  // The connections still open whose first bytes are `prefix` ("GET /login.cgi").
  int Waiting(const std::string& prefix) const;

 private:
  void Serve();

  int listener_ = -1;
  // Written once to end the serving thread.
  int wake_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  struct Connection {
    std::string received;
    bool open = true;
  };
  // In the order they came.
  std::vector<Connection> connections_;
  std::thread thread_;
};

}  // namespace testsupport

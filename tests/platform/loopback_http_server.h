// A cpp-httplib server on a loopback port the system picks, serving from a thread of its own
// until the scope ends.
#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <thread>

#include "tests/support/wait_until.h"

namespace testsupport {

class LoopbackHttpServer {
 public:
  // `routes` registers the handlers before the server starts.
  explicit LoopbackHttpServer(const std::function<void(httplib::Server&)>& routes) {
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The socket listens once bound, so clients may connect before the thread accepts.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LoopbackHttpServer() {
    // A stop before the accept loop runs would be lost, and the loop would never end.
    WaitUntil([this] { return server_.is_running(); });
    server_.stop();
    thread_.join();
  }
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace testsupport

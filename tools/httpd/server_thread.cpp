#include "tools/httpd/server_thread.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace httpd {

std::string ExactPath(const std::string& path) {
  std::string pattern;
  for (const char c : path) {
    if (std::strchr(R"(\^$.|?*+()[]{})", c)) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

std::uint16_t ServerThread::Bind(const std::string& host, std::uint16_t port, std::string& error) {
  // The library's own options set SO_REUSEPORT alone. A port whose last connections wait out
  // their TIME-WAIT can then be bound again only by a listener with SO_REUSEPORT as well; with
  // both options any listener that sets SO_REUSEADDR (the usual one) may follow this one.
  server_.set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
  });
  errno = 0;
  const int bound = port == 0 ? server_.bind_to_any_port(host)
                              : (server_.bind_to_port(host, port) ? port : -1);
  if (bound <= 0) {
    error = errno != 0 ? std::strerror(errno) : "the address cannot be bound";
    return 0;
  }
  return static_cast<std::uint16_t>(bound);
}

void ServerThread::Start() {
  loopEnded_ = false;
  stopped_ = false;
  started_ = true;
  thread_ = std::thread([this] {
    server_.listen_after_bind();
    loopEnded_ = true;
  });
  // The library forgets a stop that comes before its loop runs, and the loop would never end.
  while (!server_.is_running() && !loopEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ServerThread::StopAccepting() {
  // The library's stop may be called once only.
  if (started_ && !stopped_.exchange(true)) server_.stop();
}

void ServerThread::Stop() {
  StopAccepting();
  if (thread_.joinable()) thread_.join();
}

}  // namespace httpd

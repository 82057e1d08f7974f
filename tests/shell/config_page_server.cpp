#include "tests/shell/config_page_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace shelltest {

namespace {

// Waits until `fd` is readable (or writable) or the server is woken to stop; false for the latter.
bool WaitFor(int fd, short events, int wake) {
  pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
  while (::poll(fds, 2, -1) < 0) {
  }
  return (fds[1].revents & POLLIN) == 0;
}

bool SendAll(int fd, const std::string& bytes, int wake) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (!WaitFor(fd, POLLOUT, wake)) return false;
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ConfigPageServer::ConfigPageServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::listen(listener_, 8) == 0 &&
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port_ = ntohs(address.sin_port);
  }
  if (::pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
  thread_ = std::thread([this] { Loop(); });
}

ConfigPageServer::~ConfigPageServer() {
  stop_ = true;
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = ::write(wake_[1], &byte, 1);
  thread_.join();
  for (int fd : {listener_, wake_[0], wake_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

void ConfigPageServer::Serve(Reply reply, std::string page) {
  std::lock_guard lock(mutex_);
  reply_ = reply;
  page_ = std::move(page);
}

std::string ConfigPageServer::Url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/qrv/config/relay/std_45.html";
}

std::vector<std::string> ConfigPageServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ConfigPageServer::Loop() {
  while (!Stopping() && WaitFor(listener_, POLLIN, wake_[0])) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Answer(client);
    ::close(client);
  }
}

void ConfigPageServer::Answer(int client) {
  std::string head;
  char chunk[1024];
  while (head.find("\r\n\r\n") == std::string::npos) {
    if (!WaitFor(client, POLLIN, wake_[0])) return;
    const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    head.append(chunk, static_cast<std::size_t>(n));
  }
  Reply reply;
  std::string page;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(head);
    reply = reply_;
    page = page_;
  }
  switch (reply) {
    case Reply::Page:
      SendAll(client, "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + page, wake_[0]);
      ::shutdown(client, SHUT_WR);
      break;
    case Reply::Endless: {
      if (!SendAll(client, "HTTP/1.0 200 OK\r\n\r\n" + page, wake_[0])) return;
      const std::string noLineEnd(4096, 'x');
      while (SendAll(client, noLineEnd, wake_[0])) {
      }
      return;
    }
    case Reply::Unfinished:
      if (!SendAll(client, "HTTP/1.0 200 OK\r\n\r\n" + page, wake_[0])) return;
      break;
    case Reply::Redirect:
      SendAll(client, "HTTP/1.0 302 Found\r\nLocation: " + page + "\r\n\r\n", wake_[0]);
      ::shutdown(client, SHUT_WR);
      break;
    case Reply::NoAnswer:
      break;
    case Reply::Close:
      return;
  }
  // Until the client has gone (or the server stops): nothing more is said.
  while (WaitFor(client, POLLIN, wake_[0]) && ::recv(client, chunk, sizeof chunk, 0) > 0) {
  }
}

}  // namespace shelltest

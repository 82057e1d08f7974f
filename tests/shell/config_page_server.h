// A configuration web server of the test's own on a loopback port the system picks, that answers
// each request the way the test asked: a page, a page without end, silence or a hang-up. Requests
// are served one at a time on a thread of its own until the object goes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace shelltest {

class ConfigPageServer {
 public:
  enum class Reply {
    Page,       // "HTTP/1.0 200 OK", the page, then the connection is closed
    Endless,    // a reply head, then body bytes without a line end for as long as the client reads
    NoAnswer,   // reads the request and then says nothing until the client leaves
    Unfinished, // a reply head and the page, then nothing more until the client leaves
    Close,      // reads the request and closes the connection without an answer
    Redirect,   // "HTTP/1.0 302 Found" to the location given as the page, then the connection is closed
  };

  ConfigPageServer();
  ~ConfigPageServer();
  ConfigPageServer(const ConfigPageServer&) = delete;
  ConfigPageServer& operator=(const ConfigPageServer&) = delete;

  // How the following requests are answered. For Endless, `page` is sent before the endless part.
  void Serve(Reply reply, std::string page = {});

  std::string Url() const;
  std::uint16_t Port() const { return port_; }
  // The request heads received so far.
  std::vector<std::string> Requests() const;

 private:
  void Loop();
  void Answer(int client);
  bool Stopping() const { return stop_.load(); }

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  Reply reply_ = Reply::Page;
  std::string page_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace shelltest

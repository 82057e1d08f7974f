// Running a cpp-httplib server: its accept loop on a thread of its own, from Start to Stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace httpd {

// The library's route patterns are regular expressions: this one matches `path` exactly.
std::string ExactPath(const std::string& path);

class ServerThread {
 public:
  explicit ServerThread(httplib::Server& server) : server_(server) {}
  ~ServerThread() { Stop(); }
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  // Binds host:port (port 0: the system chooses); connections wait until Start. The port bound;
  // 0 on failure, with the system's reason in `error`.
  std::uint16_t Bind(const std::string& host, std::uint16_t port, std::string& error);
  // Starts accepting on the thread; returns once the loop runs.
  void Start();
  // Stops accepting new connections; any thread, also one of the server's own.
  void StopAccepting();
  // Stops accepting and waits until the loop and the threads of its connections have ended.
  void Stop();

 private:
  httplib::Server& server_;
  std::thread thread_;
  std::atomic<bool> started_{false};
  std::atomic<bool> loopEnded_{false};
  std::atomic<bool> stopped_{false};
};

}  // namespace httpd

// The relay's configuration web server, on cpp-httplib: its one resource is the line that tells
// servers where the relay is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
}
namespace httpd {
class ServerThread;
}

constexpr const char* kConfigurationPath = "/qrv/config/relay/std_45.html";

// "primary|secondary#streamport:cmdport:Orvelo Router;": the two relay addresses and the ports
// where servers sign on, the free text closed by the ";" a reader looks for.
std::string ConfigurationLine(std::uint32_t primary, std::uint32_t secondary,
                              std::uint16_t streamPort, std::uint16_t commandPort);

// Answers a GET or HEAD of the configuration path with the line, other paths with 404 and other
// methods with 405; each connection is closed after its one answer.
class ConfigurationServer {
 public:
  // One line per answer ("config GET /qrv/... 200 from 127.0.0.1:40000"), from the server's
  // threads.
  using EventSink = std::function<void(const std::string& line)>;
  explicit ConfigurationServer(EventSink events);
  ~ConfigurationServer();
  ConfigurationServer(const ConfigurationServer&) = delete;
  ConfigurationServer& operator=(const ConfigurationServer&) = delete;

  // Binds the port (0: the system chooses); the port, or 0 with the system's reason in `error`.
  std::uint16_t Bind(std::uint32_t address, std::uint16_t port, std::string& error);
  // Serves `line`; a client gets `requestTimeoutMs` to send its request.
  void Start(const std::string& line, std::uint32_t requestTimeoutMs);
  // Closes the port and every connection, and waits for the server's threads.
  void Stop();

 private:
  const EventSink events_;
  std::string line_;
  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<httpd::ServerThread> serving_;
};

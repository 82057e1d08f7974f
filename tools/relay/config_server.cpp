/*
 * Serves one line of text over HTTP. Bind builds the server with its handlers and opens the port,
 * Start stores the line and the time-out and then begins serving, and Stop ends it. The handlers
 * capture this object and read its members, so serving has to end before the object goes away,
 * which the destructor sees to.
 */
#include "tools/relay/config_server.h"

#include <httplib.h>

#include "platform/socket.h"
#include "tools/httpd/server_thread.h"
#include "tools/relay/event_text.h"

namespace {

const char* Reason(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 414: return "URI Too Long";
    default: return "Error";
  }
}

// A request without a request line reads "-" for its method and target.
std::string Part(const std::string& text) { return text.empty() ? std::string("-") : Word(text); }

}  // namespace

std::string ConfigurationLine(std::uint32_t primary, std::uint32_t secondary,
                              std::uint16_t streamPort, std::uint16_t commandPort) {
  return platform::FormatAddress(primary) + "|" + platform::FormatAddress(secondary) + "#" +
         std::to_string(streamPort) + ":" + std::to_string(commandPort) + ":Orvelo Router;";
}

ConfigurationServer::ConfigurationServer(EventSink events) : events_(std::move(events)) {}

ConfigurationServer::~ConfigurationServer() { Stop(); }

std::uint16_t ConfigurationServer::Bind(std::uint32_t address, std::uint16_t port, std::string& error) {
  // An earlier ServerThread was made on the old server object, so it has to go before that object
  // is replaced.
  Stop();
  server_ = std::make_unique<httplib::Server>();
  // Like a proxy's request, the target may name the host first ("http://relay:8080/qrv/...").
  server_->Get("(?:http://[^/]*)?" + httpd::ExactPath(kConfigurationPath),
               [this](const httplib::Request&, httplib::Response& res) {
                 // Caches must ask again before reusing the line, so a changed one reaches
                 // clients.
                 res.set_header("Cache-Control", "no-cache");
                 res.set_content(line_ + "\r\n", "text/plain; charset=us-ascii");
               });
  // Sets only the status and the Allow header that HTTP asks of a 405; the error handler below
  // adds the body.
  const auto refuse = [](const httplib::Request&, httplib::Response& res) {
    res.status = 405;
    res.set_header("Allow", "GET, HEAD");
  };
  server_->Post(".*", refuse).Put(".*", refuse).Patch(".*", refuse).Delete(".*", refuse).Options(".*", refuse);
  server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::to_string(res.status) + " " + Reason(res.status) + "\r\n", "text/plain");
  });
  server_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    if (events_) {
      events_("config " + Part(req.method) + " " + Part(req.target) + " " +
              std::to_string(res.status) + " from " + req.remote_addr + ":" +
              std::to_string(req.remote_port));
    }
  });
  server_->set_keep_alive_max_count(1);
  serving_ = std::make_unique<httpd::ServerThread>(*server_);
  const std::uint16_t bound = serving_->Bind(platform::FormatAddress(address), port, error);
  // Without a bound port there is nothing to start, and the null pointer makes a later Start
  // return early.
  if (bound == 0) serving_.reset();
  return bound;
}

void ConfigurationServer::Start(const std::string& line, std::uint32_t requestTimeoutMs) {
  // Stored before serving begins, as the handlers read it without a lock.
  line_ = line;
  if (!serving_) return;
  server_->set_read_timeout(std::chrono::milliseconds(requestTimeoutMs));
  serving_->Start();
}

void ConfigurationServer::Stop() {
  // Null before the first Bind and after an earlier Stop, so repeated calls do nothing.
  if (serving_) serving_->Stop();
  serving_.reset();
}

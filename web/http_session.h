// One connection of the endpoint: the TLS handshake, then HTTP requests one after another until
// the browser goes, or until the connection becomes a viewer (a WebSocket or an MJPEG stream).
// It lives on its connection's own thread, which runs its io_context.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "web/beast_types.h"
#include "web/endpoint_context.h"
#include "web/page_files.h"

namespace web {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket&& socket, EndpointContext& context);
  void Start();

 private:
  void OnHandshake(beast::error_code ec);
  void ReadRequest();
  void OnRead(beast::error_code ec);
  void Handle();
  void Login();
  void Logout();
  void Upgrade();
  void Pictures(bool stream);
  void ServeFile(const PageFile& file);

  // The request's session cookie, when it names a live session.
  std::optional<std::string> Session() const;
  // A response of ours, with the security headers; `close` ends the connection after it.
  template <class Body>
  void Send(http::response<Body>&& response, bool staticFile = false);
  void SendText(http::status status, std::string text);
  void SendHtml(http::status status, std::string html);
  void SendLoginPage(http::status status, std::string_view message);
  void OnWrite(beast::error_code ec, bool close);
  void Shutdown();

  EndpointContext& context_;
  // The TLS context the connection began with; a newer one serves later connections.
  std::shared_ptr<asio::ssl::context> tls_;
  TlsStream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Request request_;
  std::string address_;
  // The response being written.
  std::shared_ptr<void> response_;
};

}  // namespace web

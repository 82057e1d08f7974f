#include "web/http_session.h"

#include <chrono>

#include "platform/trace.h"
#include "web/http_headers.h"
#include "web/mjpeg_stream.h"
#include "web/page_files.h"
#include "web/picture_request.h"
#include "web/request_checks.h"
#include "web/secrets.h"
#include "web/websocket_viewer.h"

namespace web {

namespace {

using namespace std::chrono_literals;

constexpr auto kHandshakeTime = 10s;
// A connection that sends no request for this long is closed.
constexpr auto kIdleTime = 30s;
constexpr std::size_t kMaxBody = 8 * 1024;

std::string SessionCookie(std::string_view value, std::int64_t maxAge) {
  return std::string(SessionTable::kCookieName) + "=" + std::string(value) +
         "; Path=/; Max-Age=" + std::to_string(maxAge) + "; HttpOnly; Secure; SameSite=Strict";
}

std::string RetryText(std::uint32_t waitMs) {
  const std::uint32_t seconds = (waitMs + 999) / 1000;
  return "Too many wrong passwords. Try again in " + std::to_string(seconds) + (seconds == 1 ? " second." : " seconds.");
}

bool IsPage(std::string_view path) { return path == "/" || path.ends_with(".html"); }

}  // namespace

HttpSession::HttpSession(tcp::socket&& socket, EndpointContext& context)
    : context_(context), tls_(context.Tls()), stream_(std::move(socket), *tls_) {}

void HttpSession::Start() {
  beast::error_code ec;
  tcp::socket& socket = beast::get_lowest_layer(stream_).socket();
  socket.set_option(tcp::no_delay(true), ec);
  const tcp::endpoint peer = socket.remote_endpoint(ec);
  address_ = ec ? std::string("unknown") : peer.address().to_string();
  beast::get_lowest_layer(stream_).expires_after(kHandshakeTime);
  stream_.async_handshake(asio::ssl::stream_base::server,
                          [self = shared_from_this()](beast::error_code e) { self->OnHandshake(e); });
}

void HttpSession::OnHandshake(beast::error_code ec) {
  if (ec) return;
  ReadRequest();
}

void HttpSession::ReadRequest() {
  parser_.emplace();
  parser_->body_limit(kMaxBody);
  beast::get_lowest_layer(stream_).expires_after(kIdleTime);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code e, std::size_t) { self->OnRead(e); });
}

void HttpSession::OnRead(beast::error_code ec) {
  if (ec == http::error::end_of_stream) return Shutdown();
  if (ec == http::error::body_limit) return SendText(http::status::payload_too_large, "The request is too large.");
  if (ec) return;
  request_ = parser_->release();
  Handle();
}

std::optional<std::string> HttpSession::Session() const {
  const auto header = request_.find(http::field::cookie);
  if (header == request_.end()) return std::nullopt;
  std::optional<std::string> cookie = CookieValue(header->value(), SessionTable::kCookieName);
  if (!cookie || !context_.SessionValid(*cookie)) return std::nullopt;
  return cookie;
}

void HttpSession::Handle() {
  const std::string_view target = request_.target();
  const std::string_view path = TargetPath(target);
  const http::verb method = request_.method();
  if (method != http::verb::get && method != http::verb::post) {
    return SendText(http::status::method_not_allowed, "Only GET and POST are served.");
  }
  if (method == http::verb::post) {
    if (path == "/login") return Login();
    if (path == "/logout") return Logout();
    return SendText(http::status::method_not_allowed, "Only GET is served here.");
  }
  if (path == "/stream") return Upgrade();
  if (path == "/session") {
    // Whether the page's session goes on: a page whose WebSocket fails asks before it tries again.
    if (!Session()) return SendText(http::status::unauthorized, "Log in first.");
    http::response<http::string_body> response{http::status::no_content, request_.version()};
    return Send(std::move(response));
  }
  if (path == "/snapshot.jpg") return Pictures(false);
  if (path == "/mjpeg") return Pictures(true);
  if (path == "/ca.crt") {
    http::response<http::string_body> response{http::status::ok, request_.version()};
    response.set(http::field::content_type, "application/x-x509-ca-cert");
    response.set(http::field::content_disposition, "attachment; filename=\"orvelo-ca.crt\"");
    response.body() = context_.Identity().caPem;
    return Send(std::move(response));
  }
  const PageFile* file = FindPageFile(path);
  if (file == nullptr || path == "/login.html") return SendText(http::status::not_found, "Not found.");
  if (file->withoutLogin || Session()) return ServeFile(*file);
  if (IsPage(path)) return SendLoginPage(http::status::unauthorized, {});
  SendText(http::status::unauthorized, "Log in first.");
}

void HttpSession::Login() {
  const std::uint32_t wait = context_.guard.WaitBefore(address_);
  if (wait > 0) {
    TRACE("web: log-in from %s refused while locked out\n", address_.c_str());
    return SendLoginPage(http::status::too_many_requests, RetryText(wait));
  }
  const std::optional<std::string> server = context_.source.ServerPassword();
  if (!server) {
    return SendLoginPage(http::status::service_unavailable,
                         "The server password cannot be read. Set it again in the server's window.");
  }
  const std::optional<std::string> given = FormField(request_.body(), "password");
  if (given && SecretsEqual(*given, *server)) {
    context_.guard.Succeeded(address_);
    const std::string cookie = context_.sessions.Open(*server);
    if (cookie.empty()) return SendText(http::status::internal_server_error, "No session could be made.");
    TRACE("web: log-in from %s\n", address_.c_str());
    http::response<http::string_body> response{http::status::see_other, request_.version()};
    response.set(http::field::location, "/");
    response.set(http::field::set_cookie, SessionCookie(cookie, SessionTable::kLifetimeSeconds));
    return Send(std::move(response));
  }
  context_.guard.Failed(address_);
  TRACE("web: wrong password from %s\n", address_.c_str());
  const std::uint32_t locked = context_.guard.WaitBefore(address_);
  if (locked > 0) return SendLoginPage(http::status::too_many_requests, RetryText(locked));
  SendLoginPage(http::status::unauthorized, "Wrong password.");
}

void HttpSession::Logout() {
  if (const std::optional<std::string> cookie = Session()) context_.sessions.Close(*cookie);
  http::response<http::string_body> response{http::status::see_other, request_.version()};
  response.set(http::field::location, "/");
  response.set(http::field::set_cookie, SessionCookie("", 0));
  Send(std::move(response));
}

void HttpSession::Upgrade() {
  if (!websocket::is_upgrade(request_)) {
    return SendText(http::status::upgrade_required, "This address takes a WebSocket.");
  }
  const std::optional<std::string> cookie = Session();
  if (!cookie) return SendText(http::status::unauthorized, "Log in first.");
  if (!OriginIsOwn(request_[http::field::origin], request_[http::field::host], context_.Names())) {
    TRACE("web: upgrade from %s with a foreign origin refused\n", address_.c_str());
    return SendText(http::status::forbidden, "The page comes from another site.");
  }
  ViewerSlot slot = context_.TakeViewerSlot();
  if (!slot) {
    return SendHtml(http::status::service_unavailable,
                    MessagePage("Too many viewers", "The server serves " + std::to_string(context_.options.maxViewers) +
                                                        " viewers at once. Try again when one of them has closed."));
  }
  std::make_shared<WebSocketViewer>(std::move(stream_), context_, tls_, *cookie, std::move(slot))
      ->Run(std::move(request_));
}

void HttpSession::Pictures(bool stream) {
  bool granted = Session().has_value();
  const auto authorization = request_.find(http::field::authorization);
  if (!granted && authorization != request_.end()) {
    const std::uint32_t wait = context_.guard.WaitBefore(address_);
    if (wait > 0) return SendText(http::status::too_many_requests, RetryText(wait));
    const std::optional<std::string> given = BasicPassword(authorization->value());
    const std::optional<std::string> server = context_.source.ServerPassword();
    granted = given && server && SecretsEqual(*given, *server);
    if (granted) {
      context_.guard.Succeeded(address_);
    } else {
      context_.guard.Failed(address_);
    }
  }
  if (!granted) {
    http::response<http::string_body> response{http::status::unauthorized, request_.version()};
    response.set(http::field::www_authenticate, "Basic realm=\"Orvelo Server\", charset=\"UTF-8\"");
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = "Log in first, or give the server password.\n";
    return Send(std::move(response));
  }
  PictureRequest picture;
  int status = 0;
  std::string error;
  if (!ParsePictureRequest(request_.target(), context_.source, picture, status, error)) {
    return SendText(static_cast<http::status>(status), error);
  }
  if (!stream) {
    PictureCoder coder(context_.source, picture, 0);
    const std::span<const std::uint8_t> jpeg = coder.Encode(0, [this] { return context_.stopping.load(); }).jpeg;
    if (jpeg.empty()) return SendText(http::status::service_unavailable, "The camera has no picture.");
    http::response<http::string_body> response{http::status::ok, request_.version()};
    response.set(http::field::content_type, "image/jpeg");
    response.body().assign(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    return Send(std::move(response));
  }
  ViewerSlot slot = context_.TakeViewerSlot();
  if (!slot) return SendText(http::status::service_unavailable, "Too many viewers.");
  std::make_shared<MjpegStream>(std::move(stream_), context_, tls_, picture, std::move(slot))->Run(std::move(request_));
}

void HttpSession::ServeFile(const PageFile& file) {
  http::response<http::span_body<const unsigned char>> response{http::status::ok, request_.version()};
  response.set(http::field::content_type, file.contentType);
  response.body() = file.bytes;
  Send(std::move(response), true);
}

template <class Body>
void HttpSession::Send(http::response<Body>&& response, bool staticFile) {
  AddSecurityHeaders(response.base(), request_[http::field::host], staticFile);
  response.keep_alive(request_.keep_alive());
  response.prepare_payload();
  auto written = std::make_shared<http::response<Body>>(std::move(response));
  response_ = written;
  beast::get_lowest_layer(stream_).expires_after(std::chrono::milliseconds(context_.options.sendTimeoutMs));
  http::async_write(stream_, *written, [self = shared_from_this(), written](beast::error_code e, std::size_t) {
    self->OnWrite(e, written->need_eof());
  });
}

void HttpSession::SendText(http::status status, std::string text) {
  http::response<http::string_body> response{status, request_.version()};
  response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.body() = std::move(text) + "\n";
  Send(std::move(response));
}

void HttpSession::SendHtml(http::status status, std::string html) {
  http::response<http::string_body> response{status, request_.version()};
  response.set(http::field::content_type, "text/html; charset=utf-8");
  response.body() = std::move(html);
  Send(std::move(response));
}

void HttpSession::SendLoginPage(http::status status, std::string_view message) {
  SendHtml(status, LoginPageWith(message));
}

void HttpSession::OnWrite(beast::error_code ec, bool close) {
  response_.reset();
  if (ec) return;
  if (close) return Shutdown();
  ReadRequest();
}

void HttpSession::Shutdown() {
  beast::get_lowest_layer(stream_).expires_after(kHandshakeTime);
  stream_.async_shutdown([self = shared_from_this()](beast::error_code) {
    beast::error_code ignored;
    beast::get_lowest_layer(self->stream_).socket().shutdown(tcp::socket::shutdown_both, ignored);
  });
}

}  // namespace web

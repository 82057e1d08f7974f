#include "tests/web/web_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <chrono>

#include "link/wire_codec.h"

namespace webtest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr int kTimeoutMs = 10000;

// Runs `io` until `done` or the time-out; then `cancel` and runs until the operation is over.
template <typename Cancel>
bool RunFor(asio::io_context& io, const bool& done, int timeoutMs, Cancel cancel) {
  io.restart();
  io.run_for(std::chrono::milliseconds(timeoutMs));
  if (done) return true;
  cancel();
  io.restart();
  io.run_for(std::chrono::milliseconds(2000));
  return false;
}

std::shared_ptr<asio::ssl::context> ClientContext(const std::string& caPem) {
  auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
  beast::error_code ec;
  context->add_certificate_authority(asio::buffer(caPem), ec);
  context->set_verify_mode(asio::ssl::verify_peer);
  return context;
}

using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// Connects and shakes hands, checking the certificate against 127.0.0.1.
bool OpenTls(asio::io_context& io, TlsStream& stream, std::uint16_t port, int receiveBuffer) {
  bool done = false;
  beast::error_code result;
  tcp::socket& socket = beast::get_lowest_layer(stream).socket();
  socket.open(tcp::v4());
  if (receiveBuffer > 0) socket.set_option(asio::socket_base::receive_buffer_size(receiveBuffer));
  stream.set_verify_callback(asio::ssl::host_name_verification("127.0.0.1"));
  beast::get_lowest_layer(stream).async_connect(
      tcp::endpoint(asio::ip::address_v4::loopback(), port), [&](beast::error_code ec) {
        if (ec) {
          result = ec;
          done = true;
          return;
        }
        stream.async_handshake(asio::ssl::stream_base::client, [&](beast::error_code e) {
          result = e;
          done = true;
        });
      });
  if (!RunFor(io, done, kTimeoutMs, [&] { beast::get_lowest_layer(stream).close(); })) return false;
  return !result;
}

template <class Fields>
void CopyHeaders(const Fields& fields, Reply& reply) {
  for (const auto& field : fields) {
    std::string name(field.name_string());
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // Repeated headers (Set-Cookie) are joined as a browser would list them.
    std::string& value = reply.headers[name];
    if (!value.empty()) value += "\n";
    value += std::string(field.value());
  }
}

}  // namespace

WebClient::WebClient(std::uint16_t port, std::string caPem) : port_(port), caPem_(std::move(caPem)) {}

std::string WebClient::Origin() const { return "https://127.0.0.1:" + std::to_string(port_); }

Reply WebClient::Get(const std::string& target, const Headers& headers) { return Send("GET", target, "", headers); }

Reply WebClient::Post(const std::string& target, const std::string& form, const Headers& headers) {
  Headers all = headers;
  all.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  return Send("POST", target, form, all);
}

std::string WebClient::LogIn(const std::string& password) {
  std::string form = "password=";
  for (unsigned char c : password) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (std::isalnum(c)) {
      form += static_cast<char>(c);
    } else {
      form += '%';
      form += kDigits[c >> 4];
      form += kDigits[c & 15];
    }
  }
  const Reply reply = Post("/login", form);
  const std::string cookie = reply.Header("set-cookie");
  const std::string prefix = "orvelo_session=";
  if (reply.status != 303 || !cookie.starts_with(prefix)) return {};
  return cookie.substr(prefix.size(), cookie.find(';') - prefix.size());
}

Reply WebClient::Send(const std::string& method, const std::string& target, const std::string& body,
                      const Headers& headers) {
  asio::io_context io;
  auto context = ClientContext(caPem_);
  TlsStream stream(io, *context);
  Reply reply;
  if (!OpenTls(io, stream, port_, 0)) return reply;
  http::request<http::string_body> request{http::string_to_verb(method), target, 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port_));
  for (const auto& [name, value] : headers) request.set(name, value);
  request.body() = body;
  request.prepare_payload();
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  bool done = false;
  http::async_write(stream, request, [&](beast::error_code ec, std::size_t) {
    if (ec) {
      done = true;
      return;
    }
    http::async_read(stream, buffer, response, [&](beast::error_code e, std::size_t) {
      if (!e) reply.status = static_cast<int>(response.result_int());
      done = true;
    });
  });
  RunFor(io, done, kTimeoutMs, [&] { beast::get_lowest_layer(stream).close(); });
  if (reply.status != 0) {
    CopyHeaders(response.base(), reply);
    reply.body = response.body();
  }
  return reply;
}

struct ViewerClient::Impl {
  asio::io_context io;
  std::shared_ptr<asio::ssl::context> context;
  std::unique_ptr<websocket::stream<TlsStream>> ws;
  beast::flat_buffer buffer;
  bool open = false;
};

ViewerClient::ViewerClient() : impl_(std::make_unique<Impl>()) {}
ViewerClient::~ViewerClient() { Close(); }

bool ViewerClient::Connect(const WebClient& web, const std::string& cookie, const std::string& origin, Reply* refused,
                           int receiveBuffer) {
  Impl& i = *impl_;
  i.context = ClientContext(web.CaPem());
  i.ws = std::make_unique<websocket::stream<TlsStream>>(i.io, *i.context);
  if (!OpenTls(i.io, i.ws->next_layer(), web.Port(), receiveBuffer)) return false;
  i.ws->set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
    if (!cookie.empty()) request.set(http::field::cookie, "orvelo_session=" + cookie);
    if (!origin.empty()) request.set(http::field::origin, origin);
  }));
  websocket::response_type response;
  bool done = false;
  beast::error_code result;
  i.ws->async_handshake(response, "127.0.0.1:" + std::to_string(web.Port()), "/stream",
                        [&](beast::error_code ec) {
                          result = ec;
                          done = true;
                        });
  RunFor(i.io, done, kTimeoutMs, [&] { beast::get_lowest_layer(*i.ws).close(); });
  if (!done || result) {
    if (refused != nullptr) {
      refused->status = static_cast<int>(response.result_int());
      CopyHeaders(response.base(), *refused);
      refused->body = response.body();
    }
    return false;
  }
  i.open = true;
  return true;
}

std::optional<Message> ViewerClient::Read(int timeoutMs) {
  Impl& i = *impl_;
  if (!i.open) return std::nullopt;
  bool done = false;
  beast::error_code result;
  i.buffer.clear();
  i.ws->async_read(i.buffer, [&](beast::error_code ec, std::size_t) {
    result = ec;
    done = true;
  });
  if (!RunFor(i.io, done, timeoutMs, [&] { beast::get_lowest_layer(*i.ws).close(); }) || result) {
    i.open = false;
    return std::nullopt;
  }
  return Message{i.ws->got_text(), beast::buffers_to_string(i.buffer.cdata())};
}

std::optional<std::string> ViewerClient::ReadText(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    std::optional<Message> message = Read(static_cast<int>(left.count()));
    if (!message) return std::nullopt;
    if (message->text) return message->bytes;
  }
}

namespace {

bool Write(asio::io_context& io, websocket::stream<TlsStream>& ws, bool text, const std::string& bytes) {
  bool done = false;
  beast::error_code result;
  ws.text(text);
  ws.async_write(asio::buffer(bytes), [&](beast::error_code ec, std::size_t) {
    result = ec;
    done = true;
  });
  return RunFor(io, done, kTimeoutMs, [&] { beast::get_lowest_layer(ws).close(); }) && !result;
}

}  // namespace

bool ViewerClient::SendText(const std::string& text) { return impl_->open && Write(impl_->io, *impl_->ws, true, text); }

bool ViewerClient::SendBinary(const std::string& bytes) {
  return impl_->open && Write(impl_->io, *impl_->ws, false, bytes);
}

bool ViewerClient::Acknowledge(std::uint16_t number, std::uint32_t rate) {
  std::uint8_t token[wire::kTokenBytes];
  wire::Writer out(token);
  wire::WriteAcknowledgement(out, number, rate);
  const auto written = out.Written();
  return SendBinary(std::string(reinterpret_cast<const char*>(written.data()), written.size()));
}

int ViewerClient::CloseCode() const { return impl_->ws ? static_cast<int>(impl_->ws->reason().code) : 0; }

std::string ViewerClient::CloseReason() const {
  return impl_->ws ? std::string(impl_->ws->reason().reason.c_str()) : std::string();
}

void ViewerClient::Close() {
  Impl& i = *impl_;
  if (!i.ws) return;
  if (i.open) {
    bool done = false;
    i.ws->async_close(websocket::close_code::normal, [&](beast::error_code) { done = true; });
    RunFor(i.io, done, 2000, [&] { beast::get_lowest_layer(*i.ws).close(); });
  }
  i.open = false;
  beast::error_code ignored;
  beast::get_lowest_layer(*i.ws).socket().close(ignored);
}

struct StreamReader::Impl {
  asio::io_context io;
  std::shared_ptr<asio::ssl::context> context;
  std::unique_ptr<TlsStream> stream;
  std::string received;
  bool open = false;
};

StreamReader::StreamReader() : impl_(std::make_unique<Impl>()) {}
StreamReader::~StreamReader() {
  if (impl_->stream) {
    beast::error_code ignored;
    beast::get_lowest_layer(*impl_->stream).socket().close(ignored);
  }
}

bool StreamReader::Open(const WebClient& web, const std::string& target, const Headers& headers) {
  Impl& i = *impl_;
  i.context = ClientContext(web.CaPem());
  i.stream = std::make_unique<TlsStream>(i.io, *i.context);
  if (!OpenTls(i.io, *i.stream, web.Port(), 0)) return false;
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(web.Port()) + "\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  request += "\r\n";
  bool done = false;
  beast::error_code result;
  asio::async_write(*i.stream, asio::buffer(request), [&](beast::error_code ec, std::size_t) {
    result = ec;
    done = true;
  });
  i.open = RunFor(i.io, done, kTimeoutMs, [&] { beast::get_lowest_layer(*i.stream).close(); }) && !result;
  return i.open;
}

bool StreamReader::ReadMore(int timeoutMs) {
  Impl& i = *impl_;
  if (!i.open) return false;
  char chunk[16384];
  bool done = false;
  beast::error_code result;
  std::size_t count = 0;
  i.stream->async_read_some(asio::buffer(chunk), [&](beast::error_code ec, std::size_t n) {
    result = ec;
    count = n;
    done = true;
  });
  if (!RunFor(i.io, done, timeoutMs, [&] { beast::get_lowest_layer(*i.stream).close(); }) || result) {
    i.open = false;
    return false;
  }
  i.received.append(chunk, count);
  return true;
}

bool StreamReader::ReadUntil(const std::string& text, std::size_t from, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (impl_->received.find(text, from) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadMore(static_cast<int>(left.count()))) return false;
  }
  return true;
}

bool StreamReader::ReadAtLeast(std::size_t size, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (impl_->received.size() < size) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !ReadMore(static_cast<int>(left.count()))) return false;
  }
  return true;
}

const std::string& StreamReader::Received() const { return impl_->received; }

}  // namespace webtest

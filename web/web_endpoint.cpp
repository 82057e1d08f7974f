#include "web/web_endpoint.h"

#include <chrono>

#include "platform/trace.h"
#include "web/beast_types.h"
#include "web/endpoint_context.h"
#include "web/http_session.h"

namespace web {

namespace {

using namespace std::chrono_literals;

// Connections served at once: the viewers, and page loads beside them (a browser opens up to
// six). One more is closed at once.
constexpr int kMaxConnections = 64;
// How often the password is looked at (a change ends every session) and the addresses (a change
// makes a new certificate).
constexpr auto kPasswordCheck = 1s;
constexpr int kAddressChecksEvery = 60;

}  // namespace

// One accepted connection: its io_context runs on its own thread.
struct WebEndpoint::Connection {
  asio::io_context io{1};
  platform::Thread thread;
  std::atomic<bool> done{false};
};

// The listening socket and its timer, on the accepting thread's io_context.
class Acceptor {
 public:
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  asio::steady_timer timer{io};
  int ticks = 0;
};

WebEndpoint::WebEndpoint(ViewerSource& source, const EndpointOptions& options)
    : context_(std::make_unique<EndpointContext>(source, options)) {}

WebEndpoint::~WebEndpoint() { Stop(); }

bool WebEndpoint::Start(std::string& error) {
  if (acceptor_) return true;
  if (!context_->PrepareTls(true, error)) return false;
  auto acceptor = std::make_unique<Acceptor>();
  const EndpointOptions& options = context_->options;
  const tcp::endpoint endpoint(asio::ip::address_v4(options.address), options.port);
  beast::error_code ec;
  acceptor->acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor->acceptor.bind(endpoint, ec);
  if (!ec) acceptor->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    error = "The web viewer cannot listen on port " + std::to_string(options.port) + ": " + ec.message() + ".";
    return false;
  }
  port_ = acceptor->acceptor.local_endpoint().port();
  acceptor_ = std::move(acceptor);
  stopping_ = false;
  context_->stopping = false;
  acceptThread_ = platform::Thread([this] { AcceptThread(); });
  TRACE("web: viewer endpoint on port %u\n", static_cast<unsigned>(port_));
  return true;
}

void WebEndpoint::AcceptThread() {
  Acceptor& a = *acceptor_;
  std::function<void()> accept;
  std::function<void()> tick;
  accept = [&] {
    auto connection = std::make_shared<Connection>();
    a.acceptor.async_accept(connection->io, [&, connection](beast::error_code ec, tcp::socket socket) {
      // A handler already queued when Stop closed the port still runs: it must not go on.
      if (stopping_) return;
      if (ec) {
        if (ec != asio::error::operation_aborted) accept();
        return;
      }
      std::make_shared<HttpSession>(std::move(socket), *context_)->Start();
      Serve(connection);
      accept();
    });
  };
  tick = [&] {
    a.timer.expires_after(kPasswordCheck);
    a.timer.async_wait([&](beast::error_code ec) {
      if (ec || stopping_) return;
      if (const std::optional<std::string> password = context_->source.ServerPassword()) {
        context_->sessions.FollowPassword(*password);
      }
      if (++a.ticks % kAddressChecksEvery == 0) {
        std::string error;
        if (!context_->PrepareTls(false, error)) TRACE("web: %s\n", error.c_str());
      }
      Reap();
      tick();
    });
  };
  accept();
  tick();
  a.io.run();
}

void WebEndpoint::Serve(std::shared_ptr<Connection> connection) {
  Reap();
  std::lock_guard lock(connectionsMutex_);
  // The session's first steps are queued on the connection's io_context: with no thread to run
  // them, they are dropped with it, and the socket closed.
  if (stopping_ || static_cast<int>(connections_.size()) >= kMaxConnections) return;
  Connection* raw = connection.get();
  raw->thread = platform::Thread([raw] {
    raw->io.run();
    raw->done = true;
  });
  connections_.push_back(std::move(connection));
}

void WebEndpoint::Reap() {
  std::list<std::shared_ptr<Connection>> ended;
  {
    std::lock_guard lock(connectionsMutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if ((*it)->done) {
        ended.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& connection : ended) connection->thread.Join();
}

void WebEndpoint::Stop() {
  if (!acceptor_) return;
  stopping_ = true;
  context_->stopping = true;
  asio::post(acceptor_->io, [a = acceptor_.get()] {
    beast::error_code ignored;
    a->acceptor.close(ignored);
    a->timer.cancel();
  });
  acceptThread_.Join();
  acceptor_.reset();
  std::list<std::shared_ptr<Connection>> all;
  {
    std::lock_guard lock(connectionsMutex_);
    all.swap(connections_);
  }
  for (auto& connection : all) connection->io.stop();
  for (auto& connection : all) connection->thread.Join();
}

int WebEndpoint::ViewerCount() const { return context_->Viewers(); }

TlsIdentity WebEndpoint::Identity() const { return context_->Identity(); }

void WebEndpoint::PasswordChanged() { context_->sessions.CloseAll(); }

}  // namespace web

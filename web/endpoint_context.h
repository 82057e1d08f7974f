// What every connection of the endpoint shares: the source, the sessions and the log-in guard,
// the TLS context of the moment and the count of viewers.
#pragma once

#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/certificates.h"
#include "web/endpoint_options.h"
#include "web/login_guard.h"
#include "web/session_table.h"
#include "web/viewer_source.h"

namespace web {

class EndpointContext;

// A viewer's place among the most the endpoint serves, given back when it goes.
class ViewerSlot {
 public:
  ViewerSlot() = default;
  explicit ViewerSlot(EndpointContext* context) : context_(context) {}
  ViewerSlot(ViewerSlot&& other) noexcept : context_(std::exchange(other.context_, nullptr)) {}
  ViewerSlot& operator=(ViewerSlot&&) = delete;
  ~ViewerSlot();
  explicit operator bool() const { return context_ != nullptr; }

 private:
  EndpointContext* context_ = nullptr;
};

class EndpointContext {
 public:
  EndpointContext(ViewerSource& source, const EndpointOptions& options);

  // Loads or makes the TLS identity for the names the server has now, and a TLS context for
  // new connections. `force` makes a new context even when the names have not changed.
  bool PrepareTls(bool force, std::string& error);
  std::shared_ptr<boost::asio::ssl::context> Tls() const;
  TlsIdentity Identity() const;
  std::vector<std::string> Names() const;

  // An empty slot when the most viewers are already served.
  ViewerSlot TakeViewerSlot();
  int Viewers() const { return viewers_; }

  // True when `cookie` is a live session under the present server password.
  bool SessionValid(std::string_view cookie);

  ViewerSource& source;
  const EndpointOptions options;
  // The endpoint is stopping: waits for a camera's first picture end.
  std::atomic<bool> stopping{false};
  SessionTable sessions;
  LoginGuard guard;

 private:
  friend class ViewerSlot;

  mutable std::mutex tlsMutex_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
  TlsIdentity identity_;
  std::vector<std::string> names_;
  std::atomic<int> viewers_{0};
};

}  // namespace web

// The web viewer's endpoint: HTTPS and WebSocket on one port. One thread accepts; every
// connection then has a thread of its own (a viewer is one more consumer of the cameras'
// pictures, as a phone link is), at most 16 viewers at once; viewers take no phone slot.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "platform/threading.h"
#include "web/certificates.h"
#include "web/endpoint_options.h"
#include "web/viewer_source.h"

namespace web {

class EndpointContext;
class Acceptor;

class WebEndpoint {
 public:
  WebEndpoint(ViewerSource& source, const EndpointOptions& options);
  ~WebEndpoint();
  WebEndpoint(const WebEndpoint&) = delete;
  WebEndpoint& operator=(const WebEndpoint&) = delete;

  // Loads or makes the TLS identity and starts listening. False with a text for the user when
  // the certificate cannot be had or the port cannot be listened on.
  bool Start(std::string& error);
  // Closes the port and every connection; returns once every thread has ended.
  void Stop();

  std::uint16_t Port() const { return port_; }
  int ViewerCount() const;
  TlsIdentity Identity() const;
  // The server password changed: every session ends at once (a check every second does the
  // same for a change it was not told of).
  void PasswordChanged();

 private:
  struct Connection;
  void AcceptThread();
  // Starts the thread of a connection that was accepted, unless too many run.
  void Serve(std::shared_ptr<Connection> connection);
  // Joins the threads of connections that have ended.
  void Reap();

  std::unique_ptr<EndpointContext> context_;
  std::unique_ptr<Acceptor> acceptor_;
  std::uint16_t port_ = 0;
  platform::Thread acceptThread_;
  std::mutex connectionsMutex_;
  std::list<std::shared_ptr<Connection>> connections_;
  std::atomic<bool> stopping_{false};
};

}  // namespace web

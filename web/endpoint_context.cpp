#include "web/endpoint_context.h"

#include <openssl/ssl.h>

#include "web/host_names.h"

namespace web {

namespace ssl = boost::asio::ssl;

namespace {

constexpr const char* kSessionsFile = "web-sessions";

std::string SessionsPath(const EndpointOptions& options) {
  return options.folder.empty() ? std::string() : options.folder + "/" + kSessionsFile;
}

}  // namespace

ViewerSlot::~ViewerSlot() {
  if (context_ != nullptr) --context_->viewers_;
}

EndpointContext::EndpointContext(ViewerSource& source, const EndpointOptions& options)
    : source(source), options(options), sessions(SessionsPath(options), *options.clock), guard(*options.clock) {}

bool EndpointContext::PrepareTls(bool force, std::string& error) {
  std::vector<std::string> names = ServerNames(options.address);
  {
    std::lock_guard lock(tlsMutex_);
    if (!force && tls_ && names == names_) return true;
  }
  TlsIdentity identity;
  if (!PrepareTlsIdentity(options.folder, names, identity, error)) return false;
  auto context = std::make_shared<ssl::context>(ssl::context::tls_server);
  context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                       ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
  boost::system::error_code ec;
  context->use_certificate_chain(boost::asio::buffer(identity.chainPem), ec);
  if (!ec) context->use_private_key(boost::asio::buffer(identity.keyPem), ssl::context::pem, ec);
  if (ec) {
    error = "The web viewer's certificate cannot be used: " + ec.message() + ".";
    return false;
  }
  std::lock_guard lock(tlsMutex_);
  tls_ = std::move(context);
  identity_ = std::move(identity);
  names_ = std::move(names);
  return true;
}

std::shared_ptr<ssl::context> EndpointContext::Tls() const {
  std::lock_guard lock(tlsMutex_);
  return tls_;
}

TlsIdentity EndpointContext::Identity() const {
  std::lock_guard lock(tlsMutex_);
  return identity_;
}

std::vector<std::string> EndpointContext::Names() const {
  std::lock_guard lock(tlsMutex_);
  return identity_.names;
}

ViewerSlot EndpointContext::TakeViewerSlot() {
  int count = viewers_;
  while (count < options.maxViewers) {
    if (viewers_.compare_exchange_weak(count, count + 1)) return ViewerSlot(this);
  }
  return ViewerSlot();
}

bool EndpointContext::SessionValid(std::string_view cookie) {
  const std::optional<std::string> password = source.ServerPassword();
  return password && sessions.Valid(cookie, *password);
}

}  // namespace web

#include "shell/headless/service_requests.h"

void ServiceRequests::Terminate() {
  {
    std::lock_guard lock(mutex_);
    terminate_ = true;
  }
  arrived_.notify_all();
}

void ServiceRequests::Reload() {
  {
    std::lock_guard lock(mutex_);
    reload_ = true;
  }
  arrived_.notify_all();
}

std::optional<ServiceRequests::Request> ServiceRequests::Wait(std::optional<std::chrono::microseconds> timeout) {
  std::unique_lock lock(mutex_);
  const auto pending = [this] { return terminate_ || reload_; };
  if (timeout) {
    if (!arrived_.wait_for(lock, *timeout, pending)) return std::nullopt;
  } else {
    arrived_.wait(lock, pending);
  }
  if (terminate_) return Request::Terminate;
  reload_ = false;
  return Request::Reload;
}

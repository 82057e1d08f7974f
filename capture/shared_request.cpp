#include "capture/shared_request.h"

std::shared_ptr<const platform::HttpResult> SharedRequest::Get(const Fetch& fetch,
                                                               platform::HttpCancel* cancel) {
  std::unique_lock lock(mutex_);
  // Whatever is in flight or done now began before this call.
  const std::uint64_t needed = begun_ + 1;
  for (;;) {
    if (last_ && lastNumber_ >= needed) return last_;
    if (cancel && cancel->Cancelled()) return nullptr;
    if (!inFlight_) break;
    ++waiting_;
    changed_.wait(lock);
    --waiting_;
  }
  inFlight_ = true;
  const std::uint64_t number = ++begun_;
  lock.unlock();
  auto reply = std::make_shared<const platform::HttpResult>(fetch(cancel));
  lock.lock();
  inFlight_ = false;
  const bool abandoned = reply->error == platform::HttpError::kCancelled;
  if (!abandoned) {
    last_ = reply;
    lastNumber_ = number;
  }
  changed_.notify_all();
  if (abandoned) return nullptr;
  return reply;
}

void SharedRequest::WakeWaiters() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

std::uint64_t SharedRequest::RequestsMade() const {
  std::lock_guard lock(mutex_);
  return begun_;
}

int SharedRequest::Waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

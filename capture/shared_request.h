// One HTTP request shared by callers who want a fresh reply at the same time. A caller never
// gets the reply of a request that began before it asked: arriving while a request is in
// flight, it waits for that one to end and shares the next, which the first of the waiting
// callers makes. So a camera asked by several threads at once serves one request at a time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/http.h"

class SharedRequest {
 public:
  using Fetch = std::function<platform::HttpResult(platform::HttpCancel* cancel)>;

  // The reply of a request that began after this call did, made by this caller or shared with
  // another. None once `cancel` fires: a request this caller made is abandoned (callers sharing
  // it make another), a wait for another's request ends.
  std::shared_ptr<const platform::HttpResult> Get(const Fetch& fetch,
                                                  platform::HttpCancel* cancel = nullptr);
  // Wakes the callers waiting for another's request, so one whose cancel fired sees it.
  void WakeWaiters();
  // Requests begun so far, and callers waiting now for another caller's request.
  std::uint64_t RequestsMade() const;
  int Waiting() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool inFlight_ = false;
  int waiting_ = 0;
  std::uint64_t begun_ = 0;
  // The reply of request number lastNumber_ (counted from 1); none before the first.
  std::shared_ptr<const platform::HttpResult> last_;
  std::uint64_t lastNumber_ = 0;
};

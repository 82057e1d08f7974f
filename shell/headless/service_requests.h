// What the service is asked while it runs, from the signal watcher's thread to the main thread:
// to end (SIGTERM, SIGINT) or to read its settings again (SIGHUP).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

class ServiceRequests {
 public:
  enum class Request { Reload, Terminate };

  // Any thread.
  void Terminate();
  void Reload();
  // The next request, a termination before any reload; nullopt when none came within `timeout`
  // (none: no limit).
  std::optional<Request> Wait(std::optional<std::chrono::microseconds> timeout);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  bool terminate_ = false;
  bool reload_ = false;
};

// An orvelo-ipcam camera in the test's process on a loopback port the system chooses, with every
// request line it reports kept for the test to wait on.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "tools/ipcam/ipcam_service.h"

namespace ipcamtest {

class RunningCamera {
 public:
  explicit RunningCamera(const ipcam::IpCamOptions& options = {})
      : service(options, [this](const std::string& line) { Record(line); }) {}

  std::string Start() { return service.Start(); }
  // "http://127.0.0.1:PORT" + path
  std::string Url(const std::string& path) const {
    return "http://" + service.Endpoint() + path;
  }
  std::size_t Count(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    return CountLocked(prefix);
  }
  // Waits until at least `count` lines start with `prefix`.
  bool WaitForEvents(const std::string& prefix, std::size_t count = 1, int timeoutMs = 10000) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return CountLocked(prefix) >= count; });
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void Record(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    changed_.notify_all();
  }
  std::size_t CountLocked(const std::string& prefix) const {
    return static_cast<std::size_t>(std::count_if(
        lines_.begin(), lines_.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }

  // Declared before the service: it reports lines until it has stopped.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;

 public:
  ipcam::IpCamService service;
};

}  // namespace ipcamtest

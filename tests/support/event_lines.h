// The event lines a tool reports (a relay, a camera), kept for a test to count and wait on.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class EventLines {
 public:
  // Any thread.
  void Record(const std::string& line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    changed_.notify_all();
  }
  std::size_t Count(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    return CountLocked(prefix);
  }
  // Waits until at least `count` lines start with `prefix`.
  bool WaitFor(const std::string& prefix, std::size_t count = 1, int timeoutMs = 10000) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return CountLocked(prefix) >= count; });
  }
  // The last line that starts with `prefix`.
  std::optional<std::string> Last(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
      if (it->rfind(prefix, 0) == 0) return *it;
    }
    return std::nullopt;
  }
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::size_t CountLocked(const std::string& prefix) const {
    return static_cast<std::size_t>(std::count_if(
        lines_.begin(), lines_.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
};

}  // namespace testsupport

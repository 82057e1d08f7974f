#include "link/password_throttle.h"

#include <algorithm>
#include <iterator>

std::uint32_t PasswordThrottle::PauseOf(Source& source, std::uint32_t now) {
  if (source.wrong > 0 && now - source.lastWrongTick >= kForgetAfterMs) source.wrong = 0;
  if (source.wrong < kFreeWrongPasswords) return 0;
  const int doublings = std::min(source.wrong - kFreeWrongPasswords, 5);  // 2^5 s is past the longest
  return std::min(kFirstPauseMs << doublings, kLongestPauseMs);
}

void PasswordThrottle::Leave(const std::string& key, std::uint64_t ticket) {
  Source& source = sources_[key];
  source.queue.erase(std::find(source.queue.begin(), source.queue.end(), ticket));
  if (source.queue.empty() && source.wrong == 0) sources_.erase(key);
  turn_.notify_all();
}

void PasswordThrottle::ForgetStale(std::uint32_t now) {
  for (auto it = sources_.begin(); it != sources_.end();) {
    const bool stale = it->second.queue.empty() && now - it->second.lastWrongTick >= kForgetAfterMs;
    it = stale ? sources_.erase(it) : std::next(it);
  }
}

std::optional<bool> PasswordThrottle::Check(const std::string& key, platform::Clock& clock,
                                            std::stop_token stop, const std::function<bool()>& gone,
                                            const std::function<bool()>& isRight) {
  std::unique_lock lock(mutex_);
  if (sources_.find(key) == sources_.end()) ForgetStale(clock.TickCount());
  // A source stays where it is in the map while its queue holds a check.
  Source& source = sources_[key];
  const std::uint64_t ticket = source.nextTicket++;
  source.queue.push_back(ticket);
  turn_.wait(lock, stop, [&] { return source.queue.front() == ticket; });
  if (source.queue.front() != ticket || gone()) {
    Leave(key, ticket);
    return std::nullopt;
  }
  const std::uint32_t pause = PauseOf(source, clock.TickCount());
  lock.unlock();
  const bool cancelled = (pause > 0 && clock.WaitFor(pause, stop)) || gone();
  const bool right = !cancelled && isRight();
  lock.lock();
  if (!cancelled) {
    if (right) {
      source.wrong = 0;
    } else {
      ++source.wrong;
      source.lastWrongTick = clock.TickCount();
    }
  }
  Leave(key, ticket);
  if (cancelled) return std::nullopt;
  return right;
}

std::size_t PasswordThrottle::Queued(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto it = sources_.find(key);
  return it == sources_.end() ? 0 : it->second.queue.size();
}

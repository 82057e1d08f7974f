#include "tests/support/virtual_clock.h"

#include <algorithm>
#include <chrono>

#include "tests/support/wait_until.h"

namespace testsupport {

VirtualClock::VirtualClock(const platform::LocalTime& start)
    : epochMs_(platform::FromLocalTime(start) * 1000 + start.milliseconds) {}

std::uint32_t VirtualClock::TickCount() {
  std::lock_guard lock(mutex_);
  return tick_;
}

std::int64_t VirtualClock::Now() {
  std::lock_guard lock(mutex_);
  return epochMs_ / 1000;
}

platform::LocalTime VirtualClock::Local() {
  std::lock_guard lock(mutex_);
  platform::LocalTime t = platform::ToLocalTime(epochMs_ / 1000);
  t.milliseconds = static_cast<int>(epochMs_ % 1000);
  return t;
}

bool VirtualClock::AdvanceWaiting(std::uint32_t milliseconds, const std::function<bool()>& stopped) {
  if (!WaitUntil([this] { return WakeTick().has_value(); })) return false;
  AdvanceMs(milliseconds);
  return WaitUntil([&] {
    const std::optional<std::uint32_t> wake = WakeTick();
    return (wake && static_cast<std::int32_t>(*wake - TickCount()) > 0) || (stopped && stopped());
  });
}

void VirtualClock::AdvanceMs(std::uint32_t milliseconds) {
  {
    std::lock_guard lock(mutex_);
    tick_ += milliseconds;
    epochMs_ += milliseconds;
  }
  advanced_.notify_all();
}

bool VirtualClock::WaitFor(std::uint32_t milliseconds, const platform::ManualResetEvent& cancel) {
  std::unique_lock lock(mutex_);
  const std::uint32_t wake = tick_ + milliseconds;
  waiting_.push_back(wake);
  // The cancelling event cannot wake this wait, so it is looked at every few milliseconds; the
  // clock itself wakes it at once.
  bool cancelled = false;
  while (static_cast<std::int32_t>(tick_ - wake) < 0) {
    if (cancel.IsSet()) {
      cancelled = true;
      break;
    }
    advanced_.wait_for(lock, std::chrono::milliseconds(5));
  }
  waiting_.erase(std::find(waiting_.begin(), waiting_.end(), wake));
  return cancelled;
}

bool VirtualClock::WaitFor(std::uint32_t milliseconds, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  const std::uint32_t wake = tick_ + milliseconds;
  waiting_.push_back(wake);
  const bool reached =
      advanced_.wait(lock, stop, [&] { return static_cast<std::int32_t>(tick_ - wake) >= 0; });
  waiting_.erase(std::find(waiting_.begin(), waiting_.end(), wake));
  return !reached;
}

std::optional<std::uint32_t> VirtualClock::WakeTick() const {
  std::lock_guard lock(mutex_);
  if (waiting_.empty()) return std::nullopt;
  return *std::min_element(waiting_.begin(), waiting_.end());
}

void VirtualClock::SetLocal(const platform::LocalTime& t) {
  std::lock_guard lock(mutex_);
  epochMs_ = platform::FromLocalTime(t) * 1000 + t.milliseconds;
}

}  // namespace testsupport

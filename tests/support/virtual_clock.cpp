#include "tests/support/virtual_clock.h"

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

void VirtualClock::AdvanceMs(std::uint32_t milliseconds) {
  std::lock_guard lock(mutex_);
  tick_ += milliseconds;
  epochMs_ += milliseconds;
}

void VirtualClock::SetLocal(const platform::LocalTime& t) {
  std::lock_guard lock(mutex_);
  epochMs_ = platform::FromLocalTime(t) * 1000 + t.milliseconds;
}

}  // namespace testsupport

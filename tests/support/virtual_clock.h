// A clock that moves only when a test advances it.
#pragma once

#include <atomic>
#include <mutex>

#include "platform/clock.h"

namespace testsupport {

class VirtualClock final : public platform::Clock {
 public:
  // Starts at the given local date and time.
  explicit VirtualClock(const platform::LocalTime& start = {2026, 12, 21, 1, 12, 0, 0, 0});

  std::uint32_t TickCount() override;
  std::int64_t Now() override;
  platform::LocalTime Local() override;

  void AdvanceMs(std::uint32_t milliseconds);
  void SetLocal(const platform::LocalTime& t);

 private:
  mutable std::mutex mutex_;
  std::uint32_t tick_ = 1000;
  std::int64_t epochMs_;
};

}  // namespace testsupport

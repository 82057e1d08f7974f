// A clock that moves only when a test advances it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/clock.h"

namespace testsupport {

class VirtualClock final : public platform::Clock {
 public:
  // Starts at the given local date and time.
  explicit VirtualClock(const platform::LocalTime& start = {2026, 12, 21, 1, 12, 0, 0, 0});

  std::uint32_t TickCount() override;
  std::int64_t Now() override;
  platform::LocalTime Local() override;
  // Returns when the test has moved the clock far enough, or when `cancel` is set.
  bool WaitFor(std::uint32_t milliseconds, const platform::ManualResetEvent& cancel) override;

  // The earliest tick a thread waits for in WaitFor; none while no thread waits.
  std::optional<std::uint32_t> WakeTick() const;

  void AdvanceMs(std::uint32_t milliseconds);
  void SetLocal(const platform::LocalTime& t);

 private:
  mutable std::mutex mutex_;
  std::condition_variable advanced_;
  std::vector<std::uint32_t> waiting_;  // the tick each waiting thread waits for
  std::uint32_t tick_ = 1000;
  std::int64_t epochMs_;
};

}  // namespace testsupport

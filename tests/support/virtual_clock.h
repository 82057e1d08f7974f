// A clock that moves only when a test advances it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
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
  bool WaitFor(std::uint32_t milliseconds, std::stop_token stop) override;

  // The earliest tick a thread waits for in WaitFor; none while no thread waits.
  std::optional<std::uint32_t> WakeTick() const;

  void AdvanceMs(std::uint32_t milliseconds);
  // For a thread that waits on the clock period after period: once it waits, moves the clock
  // on by `milliseconds`, then returns once it waits again for a time past the new one (what it
  // was woken for is done), or once `stopped` holds (it waits no more). False when neither
  // happens within the test's time-out.
  bool AdvanceWaiting(std::uint32_t milliseconds, const std::function<bool()>& stopped = {});
  void SetLocal(const platform::LocalTime& t);

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any advanced_;
  std::vector<std::uint32_t> waiting_;  // the tick each waiting thread waits for
  std::uint32_t tick_ = 1000;
  std::int64_t epochMs_;
};

}  // namespace testsupport

// Monotonic tick count and local time, behind an interface so tests can supply time.
#pragma once

#include <cstdint>
#include <ctime>
#include <stop_token>

#include "platform/threading.h"

namespace platform {

// The broken-down local time, as the program's date and time texts need it.
struct LocalTime {
  int year = 1970;
  int month = 1;      // 1..12
  int day = 1;        // 1..31
  int dayOfWeek = 0;  // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
  virtual std::uint32_t TickCount() = 0;
  // Seconds since 1 January 1970 UTC.
  virtual std::int64_t Now() = 0;
  virtual LocalTime Local() = 0;
  // Waits until `milliseconds` have passed on this clock or `cancel` is set; true when it was
  // cancelled. A pause measured on a clock is waited on the same clock.
  virtual bool WaitFor(std::uint32_t milliseconds, const ManualResetEvent& cancel) {
    return cancel.Wait(milliseconds);
  }
  // The same wait, ended by a stop request; true when it was stopped.
  virtual bool WaitFor(std::uint32_t milliseconds, std::stop_token stop);
};

// The machine's clocks: CLOCK_MONOTONIC and the system's local time zone.
class SystemClock final : public Clock {
 public:
  std::uint32_t TickCount() override;
  std::int64_t Now() override;
  LocalTime Local() override;
  static SystemClock& Instance();
};

std::uint32_t TickCount();
// The tick to count as the start of a step of a steady pace, due `intervalMs` after the last
// step's `lastTick` and begun at `now`: the due tick when the step is late by less than half an
// interval, so that waking late does not push every later step back and the pace keeps its
// rate; `now` when it is early (the pace was changed) or later than that (a pause), so that no
// burst of steps follows.
std::uint32_t PacedTick(std::uint32_t lastTick, std::uint32_t intervalMs, std::uint32_t now);
LocalTime ToLocalTime(std::int64_t secondsSinceEpoch);
// The local time of an instant; false when the platform cannot express it (far outside the
// range of calendar years).
bool TryToLocalTime(std::int64_t secondsSinceEpoch, LocalTime& out);
// Seconds since the epoch of a local date and time; -1 when it does not exist.
std::int64_t FromLocalTime(const LocalTime& t);

}  // namespace platform

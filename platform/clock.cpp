#include "platform/clock.h"

#include <time.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>

namespace platform {

bool Clock::WaitFor(std::uint32_t milliseconds, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  woken.wait_for(lock, stop, std::chrono::milliseconds(milliseconds), [] { return false; });
  return stop.stop_requested();
}

std::uint32_t TickCount() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                           static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

std::uint32_t PacedTick(std::uint32_t lastTick, std::uint32_t intervalMs, std::uint32_t now) {
  const std::uint32_t due = lastTick + intervalMs;
  const auto late = static_cast<std::int32_t>(now - due);
  return late >= 0 && static_cast<std::uint32_t>(late) < (intervalMs + 1) / 2 ? due : now;
}

LocalTime ToLocalTime(std::int64_t secondsSinceEpoch) {
  LocalTime out;
  TryToLocalTime(secondsSinceEpoch, out);
  return out;
}

bool TryToLocalTime(std::int64_t secondsSinceEpoch, LocalTime& out) {
  const time_t t = static_cast<time_t>(secondsSinceEpoch);
  tm parts{};
  if (!localtime_r(&t, &parts) || parts.tm_year > INT_MAX - 1900) return false;
  out.year = parts.tm_year + 1900;
  out.month = parts.tm_mon + 1;
  out.day = parts.tm_mday;
  out.dayOfWeek = parts.tm_wday;
  out.hour = parts.tm_hour;
  out.minute = parts.tm_min;
  out.second = parts.tm_sec;
  return true;
}

std::int64_t FromLocalTime(const LocalTime& t) {
  tm parts{};
  parts.tm_year = t.year - 1900;
  parts.tm_mon = t.month - 1;
  parts.tm_mday = t.day;
  parts.tm_hour = t.hour;
  parts.tm_min = t.minute;
  parts.tm_sec = t.second;
  parts.tm_isdst = -1;
  const time_t result = mktime(&parts);
  return static_cast<std::int64_t>(result);
}

std::uint32_t SystemClock::TickCount() { return platform::TickCount(); }

std::int64_t SystemClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec);
}

LocalTime SystemClock::Local() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  LocalTime out = ToLocalTime(ts.tv_sec);
  out.milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
  return out;
}

SystemClock& SystemClock::Instance() {
  static SystemClock clock;
  return clock;
}

}  // namespace platform

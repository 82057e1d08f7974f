// A timer of its own thread: between Start and Stop it calls `tick` once a period, the periods
// counted from the Start on a clock (a virtual one in tests), so a late tick does not delay the
// next; periods missed while a tick ran long are dropped, as a window's timer drops them. Start
// and Stop may be called from any thread, `tick` itself included; a Start while running begins
// the periods anew. The thread lives as long as the object and ends when it goes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include "platform/clock.h"

class TimerThread {
 public:
  TimerThread(platform::Clock& clock, std::function<void()> tick);
  ~TimerThread();
  TimerThread(const TimerThread&) = delete;
  TimerThread& operator=(const TimerThread&) = delete;

  // The clock the periods are measured on; the next Start uses it. Not while running.
  void SetClock(platform::Clock& clock);
  void Start(std::uint32_t periodMs);
  void Stop();
  // The running period; 0 when stopped.
  std::uint32_t Period() const;

 private:
  void Run(std::stop_token stop);
  // Ends the wait for the current period (caller holds mutex_).
  void EndWait();

  platform::Clock* clock_;
  const std::function<void()> tick_;
  mutable std::mutex mutex_;
  std::condition_variable_any armed_;
  std::uint32_t period_ = 0;
  // The clock's tick count at which the next tick is due.
  std::uint32_t due_ = 0;
  // Ends the wait for the current period, when the timer is stopped or started again.
  std::stop_source wait_;
  std::jthread thread_;
};

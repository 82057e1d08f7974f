#include "core/timer_thread.h"

TimerThread::TimerThread(platform::Clock& clock, std::function<void()> tick)
    : clock_(&clock), tick_(std::move(tick)), thread_([this](std::stop_token stop) { Run(stop); }) {}

TimerThread::~TimerThread() {
  {
    std::lock_guard lock(mutex_);
    period_ = 0;
    EndWait();
  }
  thread_.request_stop();
  thread_.join();
}

void TimerThread::SetClock(platform::Clock& clock) {
  std::lock_guard lock(mutex_);
  clock_ = &clock;
}

void TimerThread::Start(std::uint32_t periodMs) {
  std::lock_guard lock(mutex_);
  // A period of 0 is the platform's shortest timer, as for a window's timer.
  period_ = periodMs == 0 ? 10 : periodMs;
  due_ = clock_->TickCount() + period_;
  EndWait();
  armed_.notify_all();
}

void TimerThread::Stop() {
  std::lock_guard lock(mutex_);
  period_ = 0;
  EndWait();
}

std::uint32_t TimerThread::Period() const {
  std::lock_guard lock(mutex_);
  return period_;
}

void TimerThread::EndWait() {
  wait_.request_stop();
  wait_ = std::stop_source();
}

void TimerThread::Run(std::stop_token stop) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!armed_.wait(lock, stop, [this] { return period_ > 0; })) return;
    platform::Clock& clock = *clock_;
    const auto left = static_cast<std::int32_t>(due_ - clock.TickCount());
    if (left > 0) {
      const std::stop_token waited = wait_.get_token();
      lock.unlock();
      clock.WaitFor(static_cast<std::uint32_t>(left), waited);
      lock.lock();
      // Due or not, stopped, or started again: looked at anew.
      continue;
    }
    due_ += period_;
    if (static_cast<std::int32_t>(clock.TickCount() - due_) >= 0) due_ = clock.TickCount() + period_;
    lock.unlock();
    tick_();
    lock.lock();
  }
}

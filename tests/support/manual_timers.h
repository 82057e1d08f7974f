// Waitable timers that fire only when a test says so: every timer made by one ManualTimers
// takes its ticks, so a polling thread's work for one tick can be waited for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/threading.h"

namespace testsupport {

class ManualTimers {
 public:
  ManualTimers() : state_(std::make_shared<State>()) {}

  // Makes timers that wait for this object's ticks.
  std::function<std::unique_ptr<platform::WaitableTimer>()> Factory() {
    return [state = state_] {
      std::lock_guard lock(state->mutex);
      ++state->made;
      return std::unique_ptr<platform::WaitableTimer>(new Timer(state));
    };
  }

  // Waits until a timer waits, then fires every started timer once; false when none waits
  // within the time-out.
  bool Fire(int timeoutMs = 10000) {
    std::unique_lock lock(state_->mutex);
    return FireLocked(lock, timeoutMs);
  }
  // Fire, then waits until a timer took the tick and waits again, its work for the tick done;
  // false when that does not happen within the time-out.
  bool Tick(int timeoutMs = 10000) {
    std::unique_lock lock(state_->mutex);
    const std::uint64_t taken = state_->taken;
    if (!FireLocked(lock, timeoutMs)) return false;
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      return state_->taken > taken && state_->waiting > 0;
    });
  }
  // Waits until a timer waits for a tick.
  bool WaitForWaiter(int timeoutMs = 10000) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return state_->waiting > 0; });
  }
  int Made() const {
    std::lock_guard lock(state_->mutex);
    return state_->made;
  }
  int Waiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->waiting;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t generation = 0;
    std::uint64_t taken = 0;
    int waiting = 0;
    int made = 0;
  };

  class Timer final : public platform::WaitableTimer {
   public:
    explicit Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void Start(std::uint32_t, std::uint32_t) override {
      std::lock_guard lock(state_->mutex);
      started_ = true;
      interrupted_ = false;
      seen_ = state_->generation;
    }
    void Cancel() override {
      std::lock_guard lock(state_->mutex);
      started_ = false;
    }
    bool Wait(std::uint32_t milliseconds) override {
      std::unique_lock lock(state_->mutex);
      if (interrupted_) return false;
      ++state_->waiting;
      state_->changed.notify_all();
      const auto fired = [&] { return interrupted_ || (started_ && state_->generation > seen_); };
      if (milliseconds == platform::kInfinite) {
        state_->changed.wait(lock, fired);
      } else {
        state_->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), fired);
      }
      --state_->waiting;
      if (interrupted_ || !started_ || state_->generation == seen_) return false;
      seen_ = state_->generation;
      ++state_->taken;
      state_->changed.notify_all();
      return true;
    }
    void Interrupt() override {
      std::lock_guard lock(state_->mutex);
      interrupted_ = true;
      state_->changed.notify_all();
    }

   private:
    std::shared_ptr<State> state_;
    bool started_ = false;
    bool interrupted_ = false;
    std::uint64_t seen_ = 0;
  };

  bool FireLocked(std::unique_lock<std::mutex>& lock, int timeoutMs) {
    if (!state_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return state_->waiting > 0; })) {
      return false;
    }
    ++state_->generation;
    state_->changed.notify_all();
    return true;
  }

  std::shared_ptr<State> state_;
};

}  // namespace testsupport

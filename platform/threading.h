// Threads and synchronisation: the Win32 worker thread, manual-reset event, critical section,
// periodic waitable timer and Sleep, on the C++ standard library.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>

namespace platform {

constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

void Sleep(std::uint32_t milliseconds);

// A worker thread (a std::jthread) whose end can be waited for with a time-out. A body that takes
// a std::stop_token is told to end through it (RequestStop), which also wakes its stop-aware
// waits (std::condition_variable_any, Clock::WaitFor); a stop_callback on the token is how a
// body blocked in a socket call gets its socket shut down. There is no forced termination: a
// thread that does not end in time is left to finish on its own (its owner keeps what it uses
// alive), and destroying the handle of a running thread detaches it.
class Thread {
 public:
  Thread() = default;
  explicit Thread(std::function<void()> body);
  explicit Thread(std::function<void(std::stop_token)> body);
  Thread(Thread&&) noexcept;
  Thread& operator=(Thread&&) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread();

  // True when a thread was started through this handle (it may have ended since).
  bool Started() const { return state_ != nullptr; }
  bool Running() const;
  // Asks the body to end; safe from any thread, before or after it has ended.
  void RequestStop();
  bool StopRequested() const;
  // Waits up to `milliseconds` (kInfinite: no limit) for the thread to end; true when it has.
  bool Join(std::uint32_t milliseconds = kInfinite);
  // Like Join, but runs `serve` whenever a worker wakes the waiter (WakeServingWaiters), so a
  // thread that waits for messages it sends to the waiting thread is served; the message boxes
  // that workers raise are shown here too (ServeMessageBoxes), and the time they stay open does
  // not count towards the time-out.
  bool JoinServing(std::uint32_t milliseconds, const std::function<void()>& serve);

  // The thread that waits in JoinServing gets woken through this, so it can run `serve`.
  static void WakeServingWaiters();

 private:
  struct State;
  void Release();
  std::shared_ptr<State> state_;
};

// A manual-reset event: stays set until reset; every waiter wakes while it is set.
class ManualResetEvent {
 public:
  explicit ManualResetEvent(bool initiallySet = false) : set_(initiallySet) {}
  void Set();
  void Reset();
  bool IsSet() const;
  // True when the event is set within `milliseconds` (kInfinite: no limit).
  bool Wait(std::uint32_t milliseconds = kInfinite) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool set_;
};

// A critical section: a recursive lock, as the Win32 one is.
class CriticalSection {
 public:
  void Enter() { mutex_.lock(); }
  void Leave() { mutex_.unlock(); }

  class Guard {
   public:
    explicit Guard(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    ~Guard() { cs_.Leave(); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    CriticalSection& cs_;
  };

 private:
  std::recursive_mutex mutex_;
};

// A waitable timer, signalled first after `dueMs`, then every `periodMs`. Behind an interface so
// tests can fire it themselves.
class WaitableTimer {
 public:
  virtual ~WaitableTimer() = default;
  virtual void Start(std::uint32_t dueMs, std::uint32_t periodMs) = 0;
  virtual void Cancel() = 0;
  // Waits until the timer fires or `milliseconds` pass; true when it fired.
  virtual bool Wait(std::uint32_t milliseconds = kInfinite) = 0;
  // Wakes every waiter at once, as closing the timer would; later waits return false at once.
  virtual void Interrupt() = 0;
};

// The machine's periodic timer. A wait returns true for each period that elapsed (periods
// missed while nobody waited collapse into one).
class PeriodicTimer final : public WaitableTimer {
 public:
  void Start(std::uint32_t dueMs, std::uint32_t periodMs) override;
  void Cancel() override;
  bool Wait(std::uint32_t milliseconds = kInfinite) override;
  void Interrupt() override;

 private:
  using Clock = std::chrono::steady_clock;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool active_ = false;
  bool interrupted_ = false;
  Clock::time_point next_{};
  std::chrono::milliseconds period_{0};
};

}  // namespace platform

#include "platform/threading.h"

#include <atomic>
#include <thread>

#include "platform/message_box.h"

namespace platform {

namespace {

std::chrono::steady_clock::time_point DeadlineAfter(std::uint32_t milliseconds) {
  if (milliseconds == kInfinite) return std::chrono::steady_clock::time_point::max();
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

// Wakes threads waiting in JoinServing so they run their serve function. A counter rather than a
// flag, so a wake that arrives between two checks is never lost.
struct ServeSignal {
  std::mutex mutex;
  std::condition_variable cv;
  std::uint64_t generation = 0;
};

ServeSignal& GlobalServeSignal() {
  static ServeSignal signal;
  return signal;
}

}  // namespace

void Sleep(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

struct Thread::State {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::jthread thread;
};

Thread::Thread(std::function<void()> body)
    : Thread(std::function<void(std::stop_token)>([body = std::move(body)](std::stop_token) { body(); })) {}

Thread::Thread(std::function<void(std::stop_token)> body) : state_(std::make_shared<State>()) {
  auto state = state_;
  std::lock_guard lock(state_->mutex);
  state_->thread = std::jthread([state, body = std::move(body)](std::stop_token stop) {
    body(std::move(stop));
    {
      std::lock_guard lock(state->mutex);
      state->done = true;
    }
    state->cv.notify_all();
    WakeServingWaiters();
  });
}

Thread::Thread(Thread&& other) noexcept : state_(std::move(other.state_)) {}

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    Release();
    state_ = std::move(other.state_);
  }
  return *this;
}

Thread::~Thread() { Release(); }

void Thread::Release() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->thread.joinable()) {
      if (state_->done) {
        state_->thread.join();
      } else {
        state_->thread.detach();
      }
    }
  }
  state_.reset();
}

bool Thread::Running() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return !state_->done;
}

void Thread::RequestStop() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->thread.request_stop();
}

bool Thread::StopRequested() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->thread.get_stop_token().stop_requested();
}

bool Thread::Join(std::uint32_t milliseconds) {
  if (!state_) return true;
  std::unique_lock lock(state_->mutex);
  if (!state_->cv.wait_until(lock, DeadlineAfter(milliseconds), [&] { return state_->done; })) {
    return false;
  }
  // The body has ended and released the lock for good, so this join returns at once; joining
  // under the lock keeps two waiters from joining the same thread.
  if (state_->thread.joinable()) state_->thread.join();
  return true;
}

bool Thread::JoinServing(std::uint32_t milliseconds, const std::function<void()>& serve) {
  if (!state_) return true;
  auto deadline = DeadlineAfter(milliseconds);
  ServeSignal& signal = GlobalServeSignal();
  // The worker may wait for a box it raised; the time the user spends on it does not count.
  const auto serveAll = [&] {
    const auto before = std::chrono::steady_clock::now();
    if (ServeMessageBoxes() > 0 && deadline != std::chrono::steady_clock::time_point::max()) {
      deadline += std::chrono::steady_clock::now() - before;
    }
    serve();
  };
  for (;;) {
    std::uint64_t seen;
    {
      std::lock_guard lock(signal.mutex);
      seen = signal.generation;
    }
    serveAll();
    if (!Running()) return Join(0);
    std::unique_lock lock(signal.mutex);
    if (!signal.cv.wait_until(lock, deadline, [&] { return signal.generation != seen; })) {
      lock.unlock();
      serveAll();
      if (std::chrono::steady_clock::now() < deadline) continue;
      return Join(0);
    }
  }
}

void Thread::WakeServingWaiters() {
  ServeSignal& signal = GlobalServeSignal();
  {
    std::lock_guard lock(signal.mutex);
    ++signal.generation;
  }
  signal.cv.notify_all();
}

void ManualResetEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  cv_.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool ManualResetEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

bool ManualResetEvent::Wait(std::uint32_t milliseconds) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_until(lock, DeadlineAfter(milliseconds), [&] { return set_; });
}

void PeriodicTimer::Start(std::uint32_t dueMs, std::uint32_t periodMs) {
  {
    std::lock_guard lock(mutex_);
    active_ = true;
    interrupted_ = false;
    next_ = Clock::now() + std::chrono::milliseconds(dueMs);
    period_ = std::chrono::milliseconds(periodMs);
  }
  cv_.notify_all();
}

void PeriodicTimer::Cancel() {
  std::lock_guard lock(mutex_);
  active_ = false;
}

void PeriodicTimer::Interrupt() {
  {
    std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  cv_.notify_all();
}

bool PeriodicTimer::Wait(std::uint32_t milliseconds) {
  const auto deadline = DeadlineAfter(milliseconds);
  std::unique_lock lock(mutex_);
  for (;;) {
    if (interrupted_) return false;
    const auto now = Clock::now();
    if (active_ && now >= next_) {
      if (period_.count() == 0) {
        active_ = false;
      } else {
        while (next_ <= now) next_ += period_;
      }
      return true;
    }
    if (now >= deadline) return false;
    const auto until = active_ ? std::min(deadline, next_) : deadline;
    cv_.wait_until(lock, until);
  }
}

}  // namespace platform

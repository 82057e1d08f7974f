#include "ui/message_queue.h"

#include <chrono>

#include "platform/threading.h"

namespace ui {

struct MessageQueue::SentMessage {
  Message message;
  bool done = false;
  LRESULT result = 0;
  std::condition_variable handled;
};

MessageQueue::MessageQueue() : owner_(std::this_thread::get_id()) {}

MessageQueue::~MessageQueue() { Close(); }

void MessageQueue::SetHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void MessageQueue::SetWakeup(std::function<void()> wakeup) {
  std::lock_guard lock(mutex_);
  wakeup_ = std::move(wakeup);
}

bool MessageQueue::OnWindowThread() const {
  std::lock_guard lock(mutex_);
  return owner_ == std::this_thread::get_id();
}

bool MessageQueue::PostMessage(UINT message, WPARAM wParam, LPARAM lParam,
                               std::shared_ptr<void> keepAlive) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    posted_.push_back(Message{message, wParam, lParam, std::move(keepAlive)});
  }
  Wake();
  return true;
}

LRESULT MessageQueue::SendMessage(UINT message, WPARAM wParam, LPARAM lParam,
                                  std::shared_ptr<void> keepAlive) {
  Message m{message, wParam, lParam, std::move(keepAlive)};
  if (OnWindowThread()) return Dispatch(m);
  auto sent = std::make_shared<SentMessage>();
  sent->message = std::move(m);
  std::unique_lock lock(mutex_);
  if (closed_) return 0;
  sent_.push_back(sent);
  lock.unlock();
  Wake();
  // The window's thread may be waiting for a worker while serving sent messages.
  platform::Thread::WakeServingWaiters();
  lock.lock();
  sent->handled.wait(lock, [&] { return sent->done || closed_; });
  return sent->done ? sent->result : 0;
}

LRESULT MessageQueue::Dispatch(const Message& message) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  return handler ? handler(message) : 0;
}

int MessageQueue::PumpSent() {
  int count = 0;
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard lock(mutex_);
      if (sent_.empty()) return count;
      sent = sent_.front();
      sent_.pop_front();
    }
    const LRESULT result = Dispatch(sent->message);
    {
      std::lock_guard lock(mutex_);
      sent->result = result;
      sent->done = true;
    }
    sent->handled.notify_all();
    ++count;
  }
}

bool MessageQueue::PumpOne() {
  {
    std::lock_guard lock(mutex_);
    if (sent_.empty() && posted_.empty()) return false;
  }
  if (PumpSent() > 0) return true;
  Message message;
  {
    std::lock_guard lock(mutex_);
    if (posted_.empty()) return false;
    message = std::move(posted_.front());
    posted_.pop_front();
  }
  Dispatch(message);
  return true;
}

int MessageQueue::PumpAll() {
  int count = 0;
  while (PumpOne()) ++count;
  return count;
}

bool MessageQueue::WaitForMessage(std::uint32_t milliseconds) {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [&] { return closed_ || !sent_.empty() || !posted_.empty(); }) &&
         !closed_;
}

void MessageQueue::Close() {
  std::deque<std::shared_ptr<SentMessage>> waiting;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    waiting.swap(sent_);
    posted_.clear();
  }
  for (auto& sent : waiting) sent->handled.notify_all();
  arrived_.notify_all();
}

void MessageQueue::Wake() {
  std::function<void()> wakeup;
  {
    std::lock_guard lock(mutex_);
    wakeup = wakeup_;
  }
  arrived_.notify_all();
  if (wakeup) wakeup();
}

}  // namespace ui

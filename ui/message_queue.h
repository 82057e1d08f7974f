// A window's message queue. Any thread posts (returns at once) or sends (blocks until the
// window's thread has handled the message, and returns the handler's result). The window's
// thread handles messages when it pumps: tests pump deterministically, the window toolkit pumps
// from its event loop when woken.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "ui/window_messages.h"

namespace ui {

struct Message {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // Keeps what lParam points to alive until the message is handled.
  std::shared_ptr<void> keepAlive;
};

class MessageQueue {
 public:
  using Handler = std::function<LRESULT(const Message&)>;

  // The constructing thread is the window's thread.
  MessageQueue();
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  void SetHandler(Handler handler);
  // Called from any thread whenever a message arrives, so an event loop can schedule a pump.
  void SetWakeup(std::function<void()> wakeup);
  bool OnWindowThread() const;

  // False once the queue is closed.
  bool PostMessage(UINT message, WPARAM wParam, LPARAM lParam,
                   std::shared_ptr<void> keepAlive = nullptr);
  // On the window's thread the handler runs at once. Returns 0 when the queue is closed or
  // closes before the message is handled.
  LRESULT SendMessage(UINT message, WPARAM wParam, LPARAM lParam,
                      std::shared_ptr<void> keepAlive = nullptr);

  // Window's thread: handles every message sent and waiting; returns how many.
  int PumpSent();
  // Window's thread: handles one message, sent ones first; false when none waits.
  bool PumpOne();
  // Window's thread: handles messages until none waits; returns how many.
  int PumpAll();
  // Window's thread: waits up to `milliseconds` for a message; true when one waits.
  bool WaitForMessage(std::uint32_t milliseconds);

  // Ends the queue: blocked senders return 0 and later calls do nothing.
  void Close();

 private:
  struct SentMessage;
  LRESULT Dispatch(const Message& message);
  void Wake();

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Message> posted_;
  std::deque<std::shared_ptr<SentMessage>> sent_;
  Handler handler_;
  std::function<void()> wakeup_;
  std::thread::id owner_;
  bool closed_ = false;
};

}  // namespace ui

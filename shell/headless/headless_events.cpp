#include "shell/headless/headless_events.h"

#include "resources/resource_ids.h"

void HeadlessEvents::LampChanged(int lamp, LampColor color) {
  if (lamp != resources::IDC_LISTENING_LAMP) return;
  {
    std::lock_guard lock(mutex_);
    listening_ = color == LampColor::Green;
  }
  changed_.notify_all();
}

void HeadlessEvents::Message(const platform::MessageBoxRequest& message) {
  // No toolkit is installed without a window: the current service is the standard-error one.
  platform::CurrentMessageBoxes().Show(message);
}

bool HeadlessEvents::WaitListening(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [this] { return listening_; });
}

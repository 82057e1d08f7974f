#include "tests/support/recording_message_boxes.h"

#include <chrono>

namespace testsupport {

RecordingMessageBoxes::RecordingMessageBoxes() : previous_(platform::InstallMessageBoxes(this)) {}

RecordingMessageBoxes::~RecordingMessageBoxes() { platform::InstallMessageBoxes(previous_); }

int RecordingMessageBoxes::Show(const platform::MessageBoxRequest& request) {
  std::lock_guard lock(mutex_);
  shown_.push_back(request);
  cv_.notify_all();
  if (!answers_.empty()) {
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  return request.buttons == platform::MessageButtons::YesNo ? platform::IDYES : platform::IDOK;
}

void RecordingMessageBoxes::QueueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

std::vector<platform::MessageBoxRequest> RecordingMessageBoxes::Shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

std::size_t RecordingMessageBoxes::Count() const {
  std::lock_guard lock(mutex_);
  return shown_.size();
}

bool RecordingMessageBoxes::WaitForCount(std::size_t count, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return shown_.size() >= count; });
}

}  // namespace testsupport

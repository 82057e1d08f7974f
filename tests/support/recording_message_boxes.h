// A message-box service for tests: records every box and answers from a queue of answers
// (IDOK, or IDYES for a Yes/No box, when the queue is empty). Installs itself for its lifetime.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/message_box.h"

namespace testsupport {

class RecordingMessageBoxes final : public platform::MessageBoxService {
 public:
  RecordingMessageBoxes();
  ~RecordingMessageBoxes() override;

  int Show(const platform::MessageBoxRequest& request) override;

  void QueueAnswer(int answer);
  std::vector<platform::MessageBoxRequest> Shown() const;
  std::size_t Count() const;
  // Waits until at least `count` boxes were shown; false after `timeoutMs`.
  bool WaitForCount(std::size_t count, int timeoutMs = 10000) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::vector<platform::MessageBoxRequest> shown_;
  std::deque<int> answers_;
  platform::MessageBoxService* previous_;
};

}  // namespace testsupport

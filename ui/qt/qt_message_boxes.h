// Message boxes shown with Qt. On the GUI thread the box runs at once; from any other thread
// it is carried to the GUI thread and only the calling thread waits for the answer. Installs
// itself for its lifetime; boxes still waiting when it goes are answered as if closed.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/message_box.h"

namespace ui::qt {

class QtMessageBoxes final : public platform::MessageBoxService {
 public:
  QtMessageBoxes();
  ~QtMessageBoxes() override;

  int Show(const platform::MessageBoxRequest& request) override;

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable answered;
    bool closing = false;
  };
  std::shared_ptr<Shared> shared_;
  platform::MessageBoxService* previous_;
};

// The answer a box gives when it is closed without a button.
int ClosedAnswer(platform::MessageButtons buttons);

}  // namespace ui::qt

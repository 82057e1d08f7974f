// Message boxes shown with Qt, on the GUI thread only: a box of another thread waits until the
// GUI thread serves it, from its event loop or from a wait that serves (platform::Thread's
// JoinServing). Installs itself for its lifetime; boxes still waiting when it goes are answered
// with their default button.
#pragma once

#include <mutex>
#include <vector>

#include "platform/message_box.h"

class QMessageBox;
class QObject;

namespace ui::qt {

class QtMessageBoxes final : public platform::MessageBoxService {
 public:
  // On the GUI thread, after the QApplication.
  QtMessageBoxes();
  ~QtMessageBoxes() override;

  int Show(const platform::MessageBoxRequest& request) override;
  bool OnBoxThread() const override;
  void WakeBoxThread() override;
  void CloseShownBoxes() override;

 private:
  struct ShownBox {
    QMessageBox* box;
    bool closed = false;
  };

  mutable std::mutex mutex_;
  QObject* context_;            // the application object, until this service goes
  std::vector<ShownBox*> shown_;  // GUI thread only, innermost last
  platform::MessageBoxService* previous_;
};

// The answer a box gives when it is closed without a button.
int ClosedAnswer(platform::MessageButtons buttons);

}  // namespace ui::qt

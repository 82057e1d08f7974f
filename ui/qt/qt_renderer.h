// The Qt 6 Widgets renderer: real windows built from the templates. Create it on the GUI thread
// after the QApplication and the application object; it installs itself (and the Qt message
// boxes) for its lifetime and pumps the application's queue from the event loop. The GUI thread
// is then every window's thread.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "ui/qt/qt_message_boxes.h"
#include "ui/renderer.h"

class QWidget;

namespace ui::qt {

class QtWindow;

class QtRenderer final : public Renderer {
 public:
  QtRenderer();
  ~QtRenderer() override;

  std::unique_ptr<WindowView> CreateView(Dialog& dialog) override;

  // The top-level widget of an open window, or nullptr.
  QWidget* WindowWidget(const Dialog& dialog) const;
  // The widget of a control of an open window, or nullptr.
  QWidget* ControlWidget(const Dialog& dialog, int id) const;

 private:
  friend class QtWindow;
  struct AppPump {
    std::mutex mutex;
    bool active = true;
  };
  std::map<const Dialog*, QtWindow*> windows_;
  QtMessageBoxes boxes_;
  std::shared_ptr<AppPump> appPump_;
  Renderer* previous_;
};

}  // namespace ui::qt

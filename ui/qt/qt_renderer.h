// The Qt 6 Widgets renderer: real windows built from the templates. Create it on the GUI thread
// after the QApplication; it installs itself (and the Qt message boxes) for its lifetime. The
// GUI thread is then every window's thread.
#pragma once

#include <map>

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
  std::map<const Dialog*, QtWindow*> windows_;
  QtMessageBoxes boxes_;
  Renderer* previous_;
};

}  // namespace ui::qt

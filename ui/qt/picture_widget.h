// A picture control: paints the control's picture (a bitmap at its own size, or a picture
// stretched over the control with its texts), and reports double-clicks.
#pragma once

#include <QWidget>
#include <functional>

#include "ui/control.h"

namespace ui::qt {

class PictureWidget final : public QWidget {
 public:
  PictureWidget(const Control& control, QWidget* parent);
  void SetDoubleClickHandler(std::function<void()> handler) { onDoubleClick_ = std::move(handler); }
  // The control's picture as the widget shows it now; the GUI thread reads it before painting.
  void TakePicture();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  const Control& control_;
  PictureContent content_;
  std::function<void()> onDoubleClick_;
};

}  // namespace ui::qt

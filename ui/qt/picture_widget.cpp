#include "ui/qt/picture_widget.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/qt/qt_images.h"

namespace ui::qt {

PictureWidget::PictureWidget(const Control& control, QWidget* parent)
    : QWidget(parent), control_(control) {
  TakePicture();
}

void PictureWidget::TakePicture() {
  content_ = control_.GetPicture();
  update();
}

void PictureWidget::paintEvent(QPaintEvent*) {
  if (!content_.image) return;
  QPainter painter(this);
  const QImage image = WrapBitmap(*content_.image);
  if (!content_.stretch) {
    painter.drawImage(QPoint(0, 0), image);
    return;
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect(), image);
  const double sx = content_.image->width > 0 ? double(width()) / content_.image->width : 1;
  const double sy = content_.image->height > 0 ? double(height()) / content_.image->height : 1;
  for (const PictureText& t : content_.texts) {
    QFont font = painter.font();
    font.setPointSize(t.pointSize);
    painter.setFont(font);
    painter.setPen(ToQColor(t.rgb));
    const QPoint at(int(t.x * sx), int(t.y * sy));
    painter.drawText(QRect(at, size()), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(t.text));
  }
}

void PictureWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && onDoubleClick_) onDoubleClick_();
}

}  // namespace ui::qt

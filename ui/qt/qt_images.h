// Bitmaps as Qt images, sharing the pixels (the bitmap must outlive the image).
#pragma once

#include <QImage>

#include "resources/bitmap.h"

namespace ui::qt {

inline QImage WrapBitmap(const resources::Bitmap& b) {
  if (b.format == resources::PixelFormat::Bgr24) {
    return QImage(b.pixels.data(), b.width, b.height, b.width * 3, QImage::Format_BGR888);
  }
  // Blue, green, red, alpha in memory is ARGB32 on a little-endian machine.
  return QImage(b.pixels.data(), b.width, b.height, b.width * 4, QImage::Format_ARGB32);
}

inline QColor ToQColor(std::uint32_t rgb) {
  return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

}  // namespace ui::qt

// Pixel buffers of the bitmap and icon resources: rows top to bottom, no padding. The core
// uses them as they are; a window toolkit wraps them without copying.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace resources {

enum class PixelFormat {
  Bgr24,   // 3 bytes a pixel: blue, green, red
  Bgra32,  // 4 bytes a pixel: blue, green, red, alpha (not premultiplied)
};

struct Bitmap {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::Bgr24;
  std::vector<std::uint8_t> pixels;

  int BytesPerPixel() const { return format == PixelFormat::Bgr24 ? 3 : 4; }
};

// The bitmap resource with this id (139, 140, 141, 143, 160), or nullptr.
// Each is drawn once and shared.
std::shared_ptr<const Bitmap> LoadBitmap(int id);
// The icon resource with this id (128), or nullptr.
std::shared_ptr<const Bitmap> LoadIcon(int id);

}  // namespace resources

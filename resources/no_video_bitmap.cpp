#include "resources/drawn_bitmaps.h"
#include "resources/no_video_bitmap.h"

namespace resources {

Bitmap DrawNoVideo() {
  namespace nv = no_video_bitmap;
  Bitmap out;
  out.width = nv::kWidth;
  out.height = nv::kHeight;
  out.format = PixelFormat::Bgr24;
  out.pixels.resize(static_cast<std::size_t>(nv::kWidth) * nv::kHeight * 3);
  for (std::size_t i = 0; i < out.pixels.size(); i += 3) {
    out.pixels[i] = nv::kField[0];
    out.pixels[i + 1] = nv::kField[1];
    out.pixels[i + 2] = nv::kField[2];
  }
  const int cell = nv::kCellPixels;
  const int textWidth = static_cast<int>(nv::kTextMask[0].size()) * cell;
  const int textHeight = static_cast<int>(nv::kTextMask.size()) * cell;
  const int left = (nv::kWidth - textWidth) / 2;
  const int top = (nv::kHeight - textHeight) / 2;
  for (int y = 0; y < textHeight; ++y) {
    const auto& row = nv::kTextMask[static_cast<std::size_t>(y / cell)];
    for (int x = 0; x < textWidth; ++x) {
      if (row[static_cast<std::size_t>(x / cell)] != '#') continue;
      std::uint8_t* pixel =
          out.pixels.data() + (static_cast<std::size_t>(top + y) * nv::kWidth + left + x) * 3;
      pixel[0] = nv::kText[0];
      pixel[1] = nv::kText[1];
      pixel[2] = nv::kText[2];
    }
  }
  return out;
}

}  // namespace resources

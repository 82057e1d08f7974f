#include "capture/no_video_frame.h"

#include "imaging/thumbnail.h"
#include "resources/no_video_bitmap.h"

namespace {

namespace bitmap = resources::no_video_bitmap;

std::unique_ptr<imaging::Picture> DrawNoVideoBitmap() {
  auto picture = imaging::Picture::Create(bitmap::kWidth, bitmap::kHeight);
  if (!picture) return nullptr;
  std::uint8_t* bits = picture->Bits();
  for (std::size_t i = 0; i < picture->ByteCount(); i += 3) {
    bits[i] = bitmap::kField[0];
    bits[i + 1] = bitmap::kField[1];
    bits[i + 2] = bitmap::kField[2];
  }
  const int cell = bitmap::kCellPixels;
  const int textWidth = static_cast<int>(bitmap::kTextMask[0].size()) * cell;
  const int textHeight = static_cast<int>(bitmap::kTextMask.size()) * cell;
  const int left = (bitmap::kWidth - textWidth) / 2;
  const int top = (bitmap::kHeight - textHeight) / 2;
  for (int y = 0; y < textHeight; ++y) {
    const auto& row = bitmap::kTextMask[static_cast<std::size_t>(y / cell)];
    for (int x = 0; x < textWidth; ++x) {
      if (row[static_cast<std::size_t>(x / cell)] != '#') continue;
      std::uint8_t* pixel = bits + (static_cast<std::size_t>(top + y) * bitmap::kWidth + left + x) * 3;
      pixel[0] = bitmap::kText[0];
      pixel[1] = bitmap::kText[1];
      pixel[2] = bitmap::kText[2];
    }
  }
  return picture;
}

}  // namespace

const imaging::Picture* NoVideoBitmap() {
  static const std::unique_ptr<imaging::Picture> picture = DrawNoVideoBitmap();
  return picture.get();
}

std::unique_ptr<imaging::Picture> NoVideoFrame(int width, int height) {
  const imaging::Picture* picture = NoVideoBitmap();
  if (!picture) return nullptr;
  return imaging::Thumbnail(*picture, width, height);
}

#include "capture/preview_picture.h"

#include <cstring>

namespace {

void CopyInto(resources::Bitmap& bitmap, const imaging::Picture& picture) {
  bitmap.width = picture.Width();
  bitmap.height = picture.Height();
  bitmap.format = resources::PixelFormat::Bgr24;
  bitmap.pixels.resize(picture.ByteCount());
  std::memcpy(bitmap.pixels.data(), picture.Bits(), picture.ByteCount());
}

}  // namespace

std::shared_ptr<const resources::Bitmap> ToBitmap(const imaging::Picture& picture) {
  auto bitmap = std::make_shared<resources::Bitmap>();
  CopyInto(*bitmap, picture);
  return bitmap;
}

void ShowInPreview(ui::Dialog& window, int controlId, const imaging::Picture& picture,
                   std::vector<ui::PictureText> texts) {
  window.SetDlgItemPicture(controlId, ToBitmap(picture), std::move(texts));
}

void ShowInPreview(ui::Dialog& window, int controlId, std::shared_ptr<const resources::Bitmap> bitmap) {
  window.SetDlgItemPicture(controlId, std::move(bitmap));
}

std::shared_ptr<const resources::Bitmap> PreviewBitmaps::Fill(const imaging::Picture& picture) {
  for (auto& bitmap : bitmaps_) {
    if (!bitmap) bitmap = std::make_shared<resources::Bitmap>();
    if (bitmap.use_count() != 1) continue;
    // Only this pool hands the bitmap out, so a count of one cannot grow behind its back. Taking
    // a copy increments the count with acquire ordering, which puts the last reads of the
    // window that let go of it before the writes below.
    std::shared_ptr<resources::Bitmap> sole = bitmap;
    CopyInto(*sole, picture);
    return sole;
  }
  return nullptr;
}

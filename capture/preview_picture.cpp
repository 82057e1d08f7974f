#include "capture/preview_picture.h"

#include <cstring>

std::shared_ptr<const resources::Bitmap> ToBitmap(const imaging::Picture& picture) {
  auto bitmap = std::make_shared<resources::Bitmap>();
  bitmap->width = picture.Width();
  bitmap->height = picture.Height();
  bitmap->format = resources::PixelFormat::Bgr24;
  bitmap->pixels.resize(picture.ByteCount());
  std::memcpy(bitmap->pixels.data(), picture.Bits(), picture.ByteCount());
  return bitmap;
}

void ShowInPreview(ui::Dialog& window, int controlId, const imaging::Picture& picture,
                   std::vector<ui::PictureText> texts) {
  window.SetDlgItemPicture(controlId, ToBitmap(picture), std::move(texts));
}

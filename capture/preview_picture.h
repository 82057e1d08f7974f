// Camera and player pictures shown in a window's picture control: the picture is handed to the
// window from any thread, stretched over the control, with texts drawn on it.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "imaging/picture.h"
#include "resources/bitmap.h"
#include "ui/dialog.h"

// A copy of the picture in the form windows draw.
std::shared_ptr<const resources::Bitmap> ToBitmap(const imaging::Picture& picture);

// Any thread; returns at once. Nothing happens when the window is closed or has no such control.
void ShowInPreview(ui::Dialog& window, int controlId, const imaging::Picture& picture,
                   std::vector<ui::PictureText> texts = {});
void ShowInPreview(ui::Dialog& window, int controlId, std::shared_ptr<const resources::Bitmap> bitmap);

// The bitmaps one camera hands to its preview in turn. A bitmap is filled again only once no
// window holds it any more, so a camera that draws every frame allocates nothing per picture.
// One thread at a time.
class PreviewBitmaps {
 public:
  // The picture's pixels in a bitmap of the pool; none while every bitmap is still held.
  std::shared_ptr<const resources::Bitmap> Fill(const imaging::Picture& picture);

 private:
  // The control, the renderer's copy of what it paints, and one to fill.
  std::array<std::shared_ptr<resources::Bitmap>, 3> bitmaps_;
};

// Camera and player pictures shown in a window's picture control: the picture is handed to the
// window from any thread, stretched over the control, with texts drawn on it.
#pragma once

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

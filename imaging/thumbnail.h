// Scaling a picture to an exact size (the platform's thumbnail operation), over libswscale.
#pragma once

#include <memory>

#include "imaging/picture.h"

namespace imaging {

// A new picture of exactly width × height holding `source` scaled; none when the size is not a
// valid picture size or the scaler cannot be set up. Safe to call from several threads at once.
std::unique_ptr<Picture> Thumbnail(const Picture& source, int width, int height);

// Scales `source` into `target`, whatever their sizes; false when the scaler cannot be set up.
bool ScaleInto(const Picture& source, Picture& target);

}  // namespace imaging

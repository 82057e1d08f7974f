// The NO VIDEO picture (bitmap 143) that stands in for a camera with nothing to show.
#pragma once

#include <memory>

#include "imaging/picture.h"

// The bitmap at its own size, 326 × 245; made once, shared, never changed. None only when
// memory ran out on first use.
const imaging::Picture* NoVideoBitmap();
// The same bitmap as a picture a camera publishes when it has nothing to show.
std::shared_ptr<const imaging::Picture> SharedNoVideoBitmap();

// A new picture: the NO VIDEO bitmap scaled to width × height, or none if it cannot be made.
std::unique_ptr<imaging::Picture> NoVideoFrame(int width, int height);

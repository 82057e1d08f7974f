// The camera lens that the logo and the icon share: a white ring around a shaded glass with a
// dark pupil and a highlight.
#pragma once

#include "resources/raster.h"

namespace resources {

void DrawLens(raster::Canvas& canvas, raster::Point centre, float radius);

}  // namespace resources

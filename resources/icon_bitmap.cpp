#include "resources/colours.h"
#include "resources/drawn_bitmaps.h"
#include "resources/lens.h"
#include "resources/raster.h"

namespace resources {

using namespace raster;

// Drawn on a 32-unit grid scaled to the size, so every size comes from the one drawing.
Bitmap DrawIconAt(int size) {
  const float u = size / 32.0f;
  const float full = 32 * u;
  const Colour navy = FromRgb(kDarkBlue);
  const Colour steel = FromRgb(kSteelBlue);
  Canvas canvas(size, size, steel, 0.0f);
  canvas.Fill([=](Point p) { return DistanceToRoundedRect(p, u, u, full - u, full - u, 6 * u); },
              Mix(steel, {1, 1, 1}, 0.3f));
  canvas.Fill([=](Point p) { return DistanceToRoundedRect(p, 2 * u, 2 * u, full - 2 * u, full - 2 * u, 5 * u); },
              [&](Point p) { return Mix(steel, navy, p.y / full); });
  DrawLens(canvas, {full / 2.0f, full / 2.0f}, 11.5f * u);
  return canvas.ToBgra32();
}

Bitmap DrawIcon() { return DrawIconAt(32); }

}  // namespace resources

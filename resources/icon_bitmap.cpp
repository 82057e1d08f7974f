#include "resources/colours.h"
#include "resources/drawn_bitmaps.h"
#include "resources/lens.h"
#include "resources/raster.h"

namespace resources {

using namespace raster;

Bitmap DrawIcon() {
  constexpr int kSize = 32;
  const Colour navy = FromRgb(kDarkBlue);
  const Colour steel = FromRgb(kSteelBlue);
  Canvas canvas(kSize, kSize, steel, 0.0f);
  canvas.Fill([](Point p) { return DistanceToRoundedRect(p, 1, 1, kSize - 1, kSize - 1, 6); },
              Mix(steel, {1, 1, 1}, 0.3f));
  canvas.Fill([](Point p) { return DistanceToRoundedRect(p, 2, 2, kSize - 2, kSize - 2, 5); },
              [&](Point p) { return Mix(steel, navy, p.y / kSize); });
  DrawLens(canvas, {kSize / 2.0f, kSize / 2.0f}, 11.5f);
  return canvas.ToBgra32();
}

}  // namespace resources

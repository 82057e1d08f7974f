#include <cmath>

#include "resources/colours.h"
#include "resources/drawn_bitmaps.h"
#include "resources/raster.h"

namespace resources {

using namespace raster;

Bitmap DrawLamp(std::uint32_t rgb) {
  const Colour base = FromRgb(rgb);
  const Colour light = Mix(base, {1, 1, 1}, 0.65f);
  const Colour dark = Mix(base, {0, 0, 0}, 0.55f);
  const Point centre{8.0f, 8.0f};
  auto disc = [](Point c, float r) {
    return [c, r](Point p) { return std::hypot(p.x - c.x, p.y - c.y) - r; };
  };

  Canvas canvas(16, 16, FromRgb(kSteelBlue));
  canvas.Fill(disc({8.5f, 8.8f}, 6.6f), {0, 0, 0}, 0.3f);  // shadow
  canvas.Fill(disc(centre, 6.6f), dark);                     // rim
  const Point glow{6.4f, 6.0f};
  canvas.Fill(disc(centre, 5.6f), [&](Point p) {
    const float t = std::hypot(p.x - glow.x, p.y - glow.y) / 8.0f;
    return Mix(Mix(light, base, t * 1.6f), dark, (t - 0.55f) * 1.6f);
  });
  canvas.Fill(disc({6.3f, 5.7f}, 1.7f), {1, 1, 1}, 0.75f);  // highlight
  return canvas.ToBgr24();
}

}  // namespace resources

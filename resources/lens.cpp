#include "resources/lens.h"

#include <cmath>

#include "resources/colours.h"

namespace resources {

using namespace raster;

void DrawLens(Canvas& canvas, Point centre, float radius) {
  const Colour navy = FromRgb(kDarkBlue);
  const Colour steel = FromRgb(kSteelBlue);
  const Colour white{1, 1, 1};
  const Colour glass = Mix(steel, white, 0.4f);
  auto from = [centre](Point p, float dx = 0, float dy = 0) {
    return std::hypot(p.x - centre.x - dx, p.y - centre.y - dy);
  };
  const float ring = radius * 0.12f;
  canvas.Fill([&](Point p) { return std::fabs(from(p) - radius + ring) - ring; }, white);
  canvas.Fill([&](Point p) { return from(p) - radius * 0.55f; }, [&](Point p) {
    return Mix(glass, navy, from(p, -radius * 0.2f, -radius * 0.2f) / (radius * 0.75f));
  });
  canvas.Fill([&](Point p) { return from(p) - radius * 0.2f; }, navy);
  canvas.Fill([&](Point p) { return from(p, -radius * 0.25f, -radius * 0.25f) - radius * 0.12f; },
              white, 0.85f);
}

}  // namespace resources

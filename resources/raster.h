// A small anti-aliased rasteriser for drawing the bitmap resources in code: shapes are given as
// signed distance functions, so edges get exact coverage at any size.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "resources/bitmap.h"

namespace resources::raster {

struct Colour {
  float r = 0, g = 0, b = 0;  // 0..1
};

Colour FromRgb(std::uint32_t rgb);
Colour Mix(Colour a, Colour b, float t);

struct Point {
  float x = 0, y = 0;
};

// Distance functions: negative inside, positive outside, in pixels.
float DistanceToSegment(Point p, Point a, Point b);
// The arc of a circle from angle `from` counter-clockwise to `to` (degrees, y pointing up).
float DistanceToArc(Point p, Point centre, float radius, float from, float to);
float DistanceToRoundedRect(Point p, float left, float top, float right, float bottom,
                            float radius);

class Canvas {
 public:
  Canvas(int width, int height, Colour background, float backgroundAlpha = 1.0f);

  // Paints with a colour chosen per pixel where `distance` is below 0, with a one-pixel
  // anti-aliased edge.
  void Fill(const std::function<float(Point)>& distance,
            const std::function<Colour(Point)>& colour, float opacity = 1.0f);
  void Fill(const std::function<float(Point)>& distance, Colour colour, float opacity = 1.0f);

  Bitmap ToBgr24() const;
  Bitmap ToBgra32() const;

 private:
  int width_;
  int height_;
  std::vector<float> rgba_;  // straight colour and coverage per pixel
};

}  // namespace resources::raster

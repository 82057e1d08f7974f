#include "resources/raster.h"

#include <algorithm>
#include <cmath>

namespace resources::raster {

namespace {

std::uint8_t ToByte(float v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

float Length(float x, float y) { return std::sqrt(x * x + y * y); }

}  // namespace

Colour FromRgb(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f};
}

Colour Mix(Colour a, Colour b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

float DistanceToSegment(Point p, Point a, Point b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float lengthSquared = dx * dx + dy * dy;
  float t = lengthSquared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared : 0.0f;
  t = std::clamp(t, 0.0f, 1.0f);
  return Length(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

float DistanceToArc(Point p, Point centre, float radius, float from, float to) {
  constexpr float kDegrees = 180.0f / 3.14159265f;
  const float dx = p.x - centre.x;
  const float dy = centre.y - p.y;  // pixel rows grow downwards; angles count upwards
  float angle = std::atan2(dy, dx) * kDegrees;
  const float sweep = to - from;
  float offset = std::fmod(angle - from, 360.0f);
  if (offset < 0) offset += 360.0f;
  if (offset <= sweep) return std::fabs(Length(dx, dy) - radius);
  auto end = [&](float degrees) {
    const float a = degrees / kDegrees;
    return Point{centre.x + radius * std::cos(a), centre.y - radius * std::sin(a)};
  };
  const Point a = end(from);
  const Point b = end(to);
  return std::min(Length(p.x - a.x, p.y - a.y), Length(p.x - b.x, p.y - b.y));
}

float DistanceToRoundedRect(Point p, float left, float top, float right, float bottom,
                            float radius) {
  const float cx = (left + right) / 2;
  const float cy = (top + bottom) / 2;
  const float hx = (right - left) / 2 - radius;
  const float hy = (bottom - top) / 2 - radius;
  const float qx = std::fabs(p.x - cx) - hx;
  const float qy = std::fabs(p.y - cy) - hy;
  const float outside = Length(std::max(qx, 0.0f), std::max(qy, 0.0f));
  const float inside = std::min(std::max(qx, qy), 0.0f);
  return outside + inside - radius;
}

Canvas::Canvas(int width, int height, Colour background, float backgroundAlpha)
    : width_(width), height_(height), rgba_(static_cast<std::size_t>(width) * height * 4) {
  for (std::size_t i = 0; i < rgba_.size(); i += 4) {
    rgba_[i] = background.r;
    rgba_[i + 1] = background.g;
    rgba_[i + 2] = background.b;
    rgba_[i + 3] = backgroundAlpha;
  }
}

void Canvas::Fill(const std::function<float(Point)>& distance,
                  const std::function<Colour(Point)>& colour, float opacity) {
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const Point p{x + 0.5f, y + 0.5f};
      const float coverage = std::clamp(0.5f - distance(p), 0.0f, 1.0f) * opacity;
      if (coverage <= 0) continue;
      const Colour c = colour(p);
      float* px = &rgba_[(static_cast<std::size_t>(y) * width_ + x) * 4];
      const float below = px[3] * (1 - coverage);
      const float alpha = coverage + below;
      px[0] = (c.r * coverage + px[0] * below) / alpha;
      px[1] = (c.g * coverage + px[1] * below) / alpha;
      px[2] = (c.b * coverage + px[2] * below) / alpha;
      px[3] = alpha;
    }
  }
}

void Canvas::Fill(const std::function<float(Point)>& distance, Colour colour, float opacity) {
  Fill(distance, [colour](Point) { return colour; }, opacity);
}

Bitmap Canvas::ToBgr24() const {
  Bitmap b{width_, height_, PixelFormat::Bgr24, {}};
  b.pixels.reserve(static_cast<std::size_t>(width_) * height_ * 3);
  for (std::size_t i = 0; i < rgba_.size(); i += 4) {
    b.pixels.push_back(ToByte(rgba_[i + 2]));
    b.pixels.push_back(ToByte(rgba_[i + 1]));
    b.pixels.push_back(ToByte(rgba_[i]));
  }
  return b;
}

Bitmap Canvas::ToBgra32() const {
  Bitmap b{width_, height_, PixelFormat::Bgra32, {}};
  b.pixels.reserve(static_cast<std::size_t>(width_) * height_ * 4);
  for (std::size_t i = 0; i < rgba_.size(); i += 4) {
    b.pixels.push_back(ToByte(rgba_[i + 2]));
    b.pixels.push_back(ToByte(rgba_[i + 1]));
    b.pixels.push_back(ToByte(rgba_[i]));
    b.pixels.push_back(ToByte(rgba_[i + 3]));
  }
  return b;
}

}  // namespace resources::raster

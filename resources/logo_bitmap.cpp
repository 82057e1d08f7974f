// The logo: the "Orvelo" wordmark drawn from strokes, its "O" a camera lens, with "SERVER"
// letter-spaced below, on a dark-blue badge over the window's steel blue.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "resources/colours.h"
#include "resources/drawn_bitmaps.h"
#include "resources/lens.h"
#include "resources/raster.h"

namespace resources {

using namespace raster;

namespace {

// One stroke of a glyph in glyph units: x to the right, y up from the baseline.
struct Stroke {
  bool arc = false;
  Point a, b;             // segment ends
  Point centre;           // arc
  float radius = 0, from = 0, to = 0;
};

Stroke Line(float x0, float y0, float x1, float y1) { return {false, {x0, y0}, {x1, y1}, {}, 0, 0, 0}; }
Stroke Arc(float cx, float cy, float r, float from, float to) {
  return {true, {}, {}, {cx, cy}, r, from, to};
}

struct Glyph {
  float advance;
  std::vector<Stroke> strokes;
};

// Places glyph strokes on the canvas: origin at the glyph's left baseline, `scale` pixels a unit.
struct Placement {
  float x, baseline, scale;
  Point Map(Point p) const { return {x + p.x * scale, baseline - p.y * scale}; }
};

float StrokeDistance(const Stroke& s, const Placement& at, Point p) {
  if (s.arc) return DistanceToArc(p, at.Map(s.centre), s.radius * at.scale, s.from, s.to);
  return DistanceToSegment(p, at.Map(s.a), at.Map(s.b));
}

// Draws a row of glyphs with the given stroke width (glyph units) and spacing.
void DrawText(Canvas& canvas, const std::vector<Glyph>& glyphs, float left, float baseline,
              float scale, float gap, float strokeWidth, Colour colour) {
  std::vector<std::pair<Stroke, Placement>> placed;
  float x = left;
  for (const Glyph& g : glyphs) {
    for (const Stroke& s : g.strokes) placed.push_back({s, {x, baseline, scale}});
    x += (g.advance + gap) * scale;
  }
  const float half = strokeWidth * scale / 2;
  canvas.Fill(
      [&](Point p) {
        float d = std::numeric_limits<float>::max();
        for (const auto& [s, at] : placed) d = std::min(d, StrokeDistance(s, at, p));
        return d - half;
      },
      colour);
}

float Width(const std::vector<Glyph>& glyphs, float gap) {
  float w = -gap;
  for (const Glyph& g : glyphs) w += g.advance + gap;
  return w;
}

const std::vector<Glyph>& Wordmark() {  // "rvelo": the lens "O" is drawn on its own
  static const std::vector<Glyph> glyphs = {
      {0.55f, {Line(0, 0, 0, 1), Arc(0.5f, 0.5f, 0.5f, 90, 180)}},
      {0.9f, {Line(0, 1, 0.45f, 0), Line(0.45f, 0, 0.9f, 1)}},
      {1.0f, {Line(0.02f, 0.5f, 0.98f, 0.5f), Arc(0.5f, 0.5f, 0.5f, 0, 320)}},
      {0.0f, {Line(0, 0, 0, 1.44f)}},
      {1.0f, {Arc(0.5f, 0.5f, 0.5f, 0, 360)}},
  };
  return glyphs;
}

const std::vector<Glyph>& Server() {
  const Glyph s{0.6f, {Arc(0.3f, 0.75f, 0.25f, 20, 270), Arc(0.3f, 0.25f, 0.25f, 200, 450)}};
  const Glyph e{0.5f, {Line(0, 0, 0, 1), Line(0, 1, 0.5f, 1), Line(0, 0.5f, 0.42f, 0.5f),
                       Line(0, 0, 0.5f, 0)}};
  const Glyph r{0.55f, {Line(0, 0, 0, 1), Line(0, 1, 0.3f, 1), Arc(0.3f, 0.75f, 0.25f, 270, 450),
                        Line(0.3f, 0.5f, 0, 0.5f), Line(0.28f, 0.5f, 0.55f, 0)}};
  const Glyph v{0.64f, {Line(0, 1, 0.32f, 0), Line(0.32f, 0, 0.64f, 1)}};
  static const std::vector<Glyph> glyphs = {s, e, r, v, e, r};
  return glyphs;
}

}  // namespace

Bitmap DrawLogo() {
  constexpr int kWidth = 160;
  constexpr int kHeight = 125;
  const Colour navy = FromRgb(kDarkBlue);
  const Colour steel = FromRgb(kSteelBlue);
  const Colour white{1, 1, 1};
  const Colour ice = Mix(steel, white, 0.55f);

  Canvas canvas(kWidth, kHeight, steel);
  auto badge = [](float inset) {
    return [inset](Point p) {
      return DistanceToRoundedRect(p, 3 + inset, 3 + inset, kWidth - 3 - inset,
                                   kHeight - 3 - inset, 12 - inset);
    };
  };
  canvas.Fill(badge(0), Mix(steel, white, 0.35f));  // light rim
  canvas.Fill(badge(1.5f), [&](Point p) { return Mix(Mix(navy, steel, 0.35f), navy, p.y / kHeight); });

  // Wordmark: lens "O" followed by "rvelo", centred.
  constexpr float kScale = 19.0f;
  constexpr float kGap = 0.34f;
  constexpr float kLens = 1.44f;
  const float total = kLens + kGap + Width(Wordmark(), kGap);
  const float left = (kWidth - total * kScale) / 2;
  const float baseline = 70;
  const Point lens{left + kLens / 2 * kScale, baseline - kLens / 2 * kScale};
  DrawLens(canvas, lens, kLens / 2 * kScale);
  DrawText(canvas, Wordmark(), left + (kLens + kGap) * kScale, baseline, kScale, kGap, 0.18f, white);

  // A thin rule and the letter-spaced "SERVER".
  canvas.Fill([&](Point p) { return DistanceToSegment(p, {24, 82}, {kWidth - 24.0f, 82}) - 0.5f; }, ice, 0.8f);
  constexpr float kSmall = 10.0f;
  constexpr float kSmallGap = 0.55f;
  DrawText(canvas, Server(), (kWidth - Width(Server(), kSmallGap) * kSmall) / 2, 102, kSmall,
           kSmallGap, 0.17f, ice);
  return canvas.ToBgr24();
}

}  // namespace resources

// Dialog units to pixels, as the 8-point dialog font gives them: x × 1.5 and y × 1.625, each edge
// rounded to the nearest pixel (so a 217 × 151 unit control is 326 × 245 pixels).
#pragma once

#include "resources/dialog_template.h"

namespace ui {

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

constexpr int DialogUnitsToPixelsX(int units) { return (units * 3 + 1) / 2; }
constexpr int DialogUnitsToPixelsY(int units) { return (units * 13 + 4) / 8; }

constexpr PixelRect ToPixels(const resources::Rect& r) {
  const int left = DialogUnitsToPixelsX(r.x);
  const int top = DialogUnitsToPixelsY(r.y);
  return {left, top, DialogUnitsToPixelsX(r.x + r.width) - left,
          DialogUnitsToPixelsY(r.y + r.height) - top};
}

}  // namespace ui

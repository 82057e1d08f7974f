// The bitmap and icon resources drawn in code.
#pragma once

#include <cstdint>

#include "resources/bitmap.h"

namespace resources {

// A 16 x 16 shaded round lamp of the given colour (0xRRGGBB) on the steel-blue background.
Bitmap DrawLamp(std::uint32_t rgb);
// The product logo: the "Orvelo" wordmark on a dark-blue badge, 160 x 125 pixels (the logo area of the main window).
Bitmap DrawLogo();
// Bitmap 143, the NO VIDEO picture shown where a camera has nothing to show.
Bitmap DrawNoVideo();
// The program's icon: a camera lens on a rounded dark-blue square, 32 x 32 with alpha.
Bitmap DrawIcon();
// The same drawing at `size` x `size` pixels, for the desktop's icon theme.
Bitmap DrawIconAt(int size);

}  // namespace resources

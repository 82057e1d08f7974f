// Sizes shared by the frame codec, its callers and motion detection.
#pragma once

#include <cstddef>

namespace imaging {

// Pixel bytes a reference holds: a 352 × 288 picture at four bytes per pixel.
inline constexpr std::size_t kMaxFrameBytes = 405'504;
// The callers' buffer for a stream header.
inline constexpr std::size_t kMaxHeaderBytes = 4'096;
// The callers' buffer for a body, and the most a stream header and one body may take together.
inline constexpr std::size_t kMaxBodyBytes = 131'072;
inline constexpr std::size_t kStreamBlockBytes = 131'072;

// Frame kinds of a following frame.
inline constexpr unsigned char kDifferenceFrame = 0;
inline constexpr unsigned char kFullFrame = 1;

}  // namespace imaging

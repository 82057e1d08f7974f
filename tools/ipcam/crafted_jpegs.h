// JPEG pictures of the kinds a decoder must be ready for and our own encoder never makes, written
// with libjpeg's full encoder: the hostile camera's decompression bomb, and CMYK pictures.
#pragma once

#include <string>

#include "imaging/picture.h"

namespace ipcam {

// A width × height grey picture of one shade. Progressive and arithmetic-coded it is the
// decompression bomb: a few hundred bytes (206 at 8192 × 8192) that make a decoder without
// limits hold a coefficient image of two bytes a pixel and read every scan over it. Empty on
// failure.
enum class GreyCoding { kBaseline, kProgressiveArithmetic };
std::string GreyJpeg(int width, int height, GreyCoding coding);

// The picture as a four-component JPEG in Adobe's inverted CMYK (0 is full ink), stored as CMYK
// or, transformed by the encoder, as YCCK. Empty on failure.
enum class FourComponents { kCmyk, kYcck };
std::string CmykJpeg(const imaging::Picture& picture, FourComponents stored, int quality);

}  // namespace ipcam

// The recorded test frames (vtest, 768 × 576), loaded once for all benchmarks.
#pragma once

#include <memory>
#include <vector>

#include "imaging/picture.h"

namespace bench {

// Frames 1 … count at their own size; empty when the folder is missing.
const std::vector<std::unique_ptr<imaging::Picture>>& RecordedFrames(int count = 400);
// The same frames scaled to width × height.
std::vector<std::unique_ptr<imaging::Picture>> ScaledFrames(int width, int height, int count);

// PSNR of b against a over every byte, in dB; 99 when they are equal.
double Psnr(const imaging::Picture& a, const imaging::Picture& b);

}  // namespace bench

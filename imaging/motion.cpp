#include "imaging/motion.h"

#include <cmath>
#include <cstring>

#include "imaging/pixel_kernels.h"

namespace imaging {

double MeasureMotion(const std::uint8_t* pixels, std::uint8_t* reference, std::size_t byteCount) {
  const std::uint64_t sum = SumOfSquaredDifferences(pixels, reference, byteCount);
  std::memcpy(reference, pixels, byteCount);
  return std::sqrt(static_cast<double>(sum)) / static_cast<double>(byteCount);
}

double MotionThreshold(int sensitivity, float baseThreshold) {
  return (50 - sensitivity) / 10'000.0 + static_cast<double>(baseThreshold);
}

}  // namespace imaging

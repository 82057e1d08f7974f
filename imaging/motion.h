// The measure and the threshold of motion detection.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

// √(Σ (pixel − reference)²) ÷ byteCount (the root of the whole sum, divided by the count);
// then the pixels replace the reference, whatever the measure.
double MeasureMotion(const std::uint8_t* pixels, std::uint8_t* reference, std::size_t byteCount);

// (50 − sensitivity) ÷ 10,000 + base: a higher sensitivity lowers the threshold.
double MotionThreshold(int sensitivity, float baseThreshold);

}  // namespace imaging

// The per-byte passes of the frame codec and of motion detection, written so the compiler
// vectorises them: integer sums in 32-bit blocks that cannot overflow, widened per block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

// Σ (a − b)² over n bytes, exact.
std::uint64_t SumOfSquaredDifferences(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);

// Replaces each byte v by step × (v ÷ step) and returns Σ (quantised − reference)², exact.
// A step below 1 is the caller's fault and is not accepted here.
std::uint64_t QuantiseAndCompare(std::uint8_t* pixels, const std::uint8_t* reference,
                                 std::size_t n, int step);
// The same from `source` into `pixels`, which must not overlap it: a copy and its quantisation
// in one pass, the source left as it is.
std::uint64_t QuantiseAndCompare(const std::uint8_t* source, std::uint8_t* pixels,
                                 const std::uint8_t* reference, std::size_t n, int step);

// Each byte q becomes ((q − r) ÷ 4, truncated toward zero) + 128, r the reference byte.
void MakeDifference(std::uint8_t* pixels, const std::uint8_t* reference, std::size_t n);

// Each byte v becomes r + 4 × v − 512, clamped to 0 … 255, r the reference byte.
void ApplyDifference(std::uint8_t* pixels, const std::uint8_t* reference, std::size_t n);

}  // namespace imaging

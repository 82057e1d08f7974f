#include "imaging/pixel_kernels.h"

#include <algorithm>
#include <array>

namespace imaging {

namespace {

// 255² × 66,051 < 2³²: a block of this many bytes sums in 32 bits.
constexpr std::size_t kBlock = 65'536;

// One byte's squared difference from its reference.
inline std::uint32_t Compare(std::uint8_t q, std::uint8_t reference) {
  const int d = static_cast<int>(q) - static_cast<int>(reference);
  return static_cast<std::uint32_t>(d * d);
}

// `pixels` quantised in place, or (kApart) `source` quantised into `pixels`, which does not
// overlap it: saying so keeps that loop vector code.
template <bool kApart, typename Quantiser>
std::uint64_t SumBlocks(const std::uint8_t* source, std::uint8_t* pixels, const std::uint8_t* reference,
                        std::size_t n, Quantiser quantise) {
  std::uint64_t total = 0;
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t end = std::min(n, start + kBlock);
    std::uint32_t sum = 0;
    if constexpr (kApart) {
      const std::uint8_t* __restrict from = source;
      std::uint8_t* __restrict to = pixels;
      for (std::size_t i = start; i < end; ++i) {
        to[i] = quantise(from[i]);
        sum += Compare(to[i], reference[i]);
      }
    } else {
      for (std::size_t i = start; i < end; ++i) {
        pixels[i] = quantise(pixels[i]);
        sum += Compare(pixels[i], reference[i]);
      }
    }
    total += sum;
  }
  return total;
}

}  // namespace

std::uint64_t SumOfSquaredDifferences(const std::uint8_t* a, const std::uint8_t* b,
                                      std::size_t n) {
  std::uint64_t total = 0;
  for (std::size_t start = 0; start < n; start += kBlock) {
    const std::size_t end = std::min(n, start + kBlock);
    std::uint32_t sum = 0;
    for (std::size_t i = start; i < end; ++i) {
      const int d = static_cast<int>(a[i]) - static_cast<int>(b[i]);
      sum += static_cast<std::uint32_t>(d * d);
    }
    total += sum;
  }
  return total;
}

namespace {

template <bool kApart>
std::uint64_t QuantiseFrom(const std::uint8_t* source, std::uint8_t* pixels, const std::uint8_t* reference,
                       std::size_t n, int step) {
  // Powers of two (the usual 4, and 1) quantise with a mask, which vectorises; other steps go
  // through a table.
  if ((step & (step - 1)) == 0) {
    const auto mask = static_cast<std::uint8_t>(~(step - 1));
    return SumBlocks<kApart>(source, pixels, reference, n, [mask](std::uint8_t v) {
      return static_cast<std::uint8_t>(v & mask);
    });
  }
  std::array<std::uint8_t, 256> table;
  for (int v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>(step * (v / step));
  return SumBlocks<kApart>(source, pixels, reference, n, [&table](std::uint8_t v) { return table[v]; });
}

}  // namespace

std::uint64_t QuantiseAndCompare(std::uint8_t* pixels, const std::uint8_t* reference,
                                 std::size_t n, int step) {
  return QuantiseFrom<false>(pixels, pixels, reference, n, step);
}

std::uint64_t QuantiseAndCompare(const std::uint8_t* source, std::uint8_t* pixels,
                                 const std::uint8_t* reference, std::size_t n, int step) {
  return QuantiseFrom<true>(source, pixels, reference, n, step);
}

void MakeDifference(std::uint8_t* pixels, const std::uint8_t* reference, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const int d = static_cast<int>(pixels[i]) - static_cast<int>(reference[i]);
    pixels[i] = static_cast<std::uint8_t>(d / 4 + 128);
  }
}

void ApplyDifference(std::uint8_t* pixels, const std::uint8_t* reference, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const int v = static_cast<int>(reference[i]) + 4 * static_cast<int>(pixels[i]) - 512;
    pixels[i] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
  }
}

}  // namespace imaging

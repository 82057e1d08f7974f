#include "imaging/area_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace imaging {

namespace {

// Rows are blended with weights summing to kDownUnit, then reduced across with weights summing
// to kAcrossUnit: a blended value stays below 2^15 and a pixel's sum below 2^31, as the signed
// 16 × 16 → 32-bit multiply-add of the SIMD path needs.
constexpr int kDownUnit = 128;
constexpr int kAcrossUnit = 1 << 14;
constexpr int kShift = 21;
static_assert(kDownUnit * kAcrossUnit == 1 << kShift);
// Blended rows are added in groups of this many source rows per pass.
constexpr int kRowsPerPass = 4;

}  // namespace

bool AreaScaler::Suits(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
  return dstWidth >= 1 && dstHeight >= 1 && dstWidth <= srcWidth && dstHeight <= srcHeight &&
         srcWidth <= dstWidth * kMaxFactor && srcHeight <= dstHeight * kMaxFactor;
}

void AreaScaler::Axis::Prepare(int sourceSize, int targetSize, int unit) {
  source = sourceSize;
  target = targetSize;
  const double factor = static_cast<double>(sourceSize) / targetSize;
  taps = std::min(sourceSize, static_cast<int>(std::ceil(factor)) + 1);
  first.assign(static_cast<std::size_t>(targetSize), 0);
  weights.assign(static_cast<std::size_t>(targetSize) * static_cast<std::size_t>(taps), 0);
  for (int o = 0; o < targetSize; ++o) {
    const double begin = o * factor;
    const double end = (o + 1) * factor;
    const int start = std::min(static_cast<int>(begin), sourceSize - taps);
    first[static_cast<std::size_t>(o)] = start;
    std::int16_t* w = &weights[static_cast<std::size_t>(o) * static_cast<std::size_t>(taps)];
    int sum = 0;
    int largest = 0;
    for (int k = 0; k < taps; ++k) {
      const double covered =
          std::min(end, static_cast<double>(start + k + 1)) - std::max(begin, static_cast<double>(start + k));
      if (covered <= 0) continue;
      w[k] = static_cast<std::int16_t>(std::lround(covered / factor * unit));
      sum += w[k];
      if (w[k] > w[largest]) largest = k;
    }
    // Rounding must not shift the total, or a flat picture would change its level.
    w[largest] = static_cast<std::int16_t>(w[largest] + unit - sum);
  }
}

void AreaScaler::Prepare(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
  across_.Prepare(srcWidth, dstWidth, kAcrossUnit);
  down_.Prepare(srcHeight, dstHeight, kDownUnit);
  pairs_ = (across_.taps + 1) / 2;
  pairWeights_.assign(static_cast<std::size_t>(dstWidth) * static_cast<std::size_t>(pairs_) * 8, 0);
  for (int x = 0; x < dstWidth; ++x) {
    const std::int16_t* w = &across_.weights[static_cast<std::size_t>(x) * static_cast<std::size_t>(across_.taps)];
    for (int k = 0; k < across_.taps; ++k) {
      std::int16_t* lanes = &pairWeights_[(static_cast<std::size_t>(x) * static_cast<std::size_t>(pairs_) +
                                           static_cast<std::size_t>(k / 2)) * 8];
      for (int lane = k % 2; lane < 8; lane += 2) lanes[lane] = w[k];
    }
  }
  // A pixel's pairs read up to 6 × pairs_ + 5 values from its first tap, which lies at most
  // taps pixels before the end of the row.
  row_.assign(static_cast<std::size_t>(srcWidth) * 3 + static_cast<std::size_t>(pairs_) * 6 + 8, 0);
}

void AreaScaler::BlendRows(const Picture& source, int y) {
  const std::size_t n = source.Stride();
  const int firstRow = down_.first[static_cast<std::size_t>(y)];
  const std::int16_t* w = &down_.weights[static_cast<std::size_t>(y) * static_cast<std::size_t>(down_.taps)];
  std::uint16_t* out = reinterpret_cast<std::uint16_t*>(row_.data());
  for (int pass = 0; pass < down_.taps; pass += kRowsPerPass) {
    const std::uint8_t* rows[kRowsPerPass];
    std::uint16_t weight[kRowsPerPass];
    for (int k = 0; k < kRowsPerPass; ++k) {
      const bool used = pass + k < down_.taps;
      rows[k] = source.Bits() + static_cast<std::size_t>(firstRow + (used ? pass + k : 0)) * n;
      weight[k] = used ? static_cast<std::uint16_t>(w[pass + k]) : 0;
    }
    const std::uint8_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2], *r3 = rows[3];
    const std::uint16_t w0 = weight[0], w1 = weight[1], w2 = weight[2], w3 = weight[3];
    if (pass == 0) {
      for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint16_t>(w0 * r0[i] + w1 * r1[i] + w2 * r2[i] + w3 * r3[i]);
      }
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint16_t>(out[i] + w0 * r0[i] + w1 * r1[i] + w2 * r2[i] + w3 * r3[i]);
      }
    }
  }
}

void AreaScaler::ReduceRow(std::uint8_t* out) const {
  const int width = across_.target;
  for (int x = 0; x < width; ++x) {
    const std::int16_t* p = row_.data() + static_cast<std::ptrdiff_t>(across_.first[static_cast<std::size_t>(x)]) * 3;
    const std::int16_t* w = &pairWeights_[static_cast<std::size_t>(x) * static_cast<std::size_t>(pairs_) * 8];
    std::uint8_t* pixel = out + static_cast<std::ptrdiff_t>(x) * 3;
#if defined(__SSE2__)
    // Taps in pairs: the two pixels' blue, green and red side by side meet their two weights in
    // one multiply-add, lanes 0 … 2 ending as the three sums.
    __m128i sum = _mm_set1_epi32(1 << (kShift - 1));
    for (int j = 0; j < pairs_; ++j, p += 6, w += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3));
      sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(a, b),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(w))));
    }
    sum = _mm_srai_epi32(sum, kShift);
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, sum), sum);
    const std::uint32_t bgr = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
    if (x + 1 < width) {
      // The fourth byte lands on the next pixel, written after this one.
      std::memcpy(pixel, &bgr, 4);
    } else {
      pixel[0] = static_cast<std::uint8_t>(bgr);
      pixel[1] = static_cast<std::uint8_t>(bgr >> 8);
      pixel[2] = static_cast<std::uint8_t>(bgr >> 16);
    }
#else
    std::int32_t sum[3] = {1 << (kShift - 1), 1 << (kShift - 1), 1 << (kShift - 1)};
    for (int j = 0; j < pairs_; ++j, p += 6, w += 8) {
      for (int c = 0; c < 3; ++c) sum[c] += w[0] * p[c] + w[1] * p[3 + c];
    }
    for (int c = 0; c < 3; ++c) pixel[c] = static_cast<std::uint8_t>(std::clamp(sum[c] >> kShift, 0, 255));
#endif
  }
}

void AreaScaler::Scale(const Picture& source, Picture& target) {
  if (across_.source != source.Width() || across_.target != target.Width() ||
      down_.source != source.Height() || down_.target != target.Height()) {
    Prepare(source.Width(), source.Height(), target.Width(), target.Height());
  }
  for (int y = 0; y < target.Height(); ++y) {
    BlendRows(source, y);
    ReduceRow(target.Bits() + static_cast<std::size_t>(y) * target.Stride());
  }
}

}  // namespace imaging

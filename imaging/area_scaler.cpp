#include "imaging/area_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace imaging {

namespace {

// Rows are blended with weights summing to kDownUnit into 16-bit values, then reduced across with
// weights summing to kAcrossUnit, a pixel's sum staying below 2^31.
constexpr int kDownUnit = 256;
constexpr int kAcrossUnit = 1 << 14;
constexpr int kShift = 22;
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
  taps = 0;
  for (int o = 0; o < targetSize; ++o) {
    taps = std::max(taps, static_cast<int>(std::ceil((o + 1) * factor) - std::floor(o * factor)));
  }
  taps = std::min(taps, sourceSize);
  first.assign(static_cast<std::size_t>(targetSize), 0);
  count.assign(static_cast<std::size_t>(targetSize), 0);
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
      count[static_cast<std::size_t>(o)] = k + 1;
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
#if defined(__x86_64__)
  avx2_ = __builtin_cpu_supports("avx2");
#endif
}

namespace {

// out (+)= the weighted sum of N source rows, one pass over the row.
// Built twice, the AVX2 copy chosen at load time where the processor has it: twice the lanes for
// the pass that reads every source byte. The thread sanitizer cannot run the load-time choice
// (it runs before the sanitizer is ready), so its builds keep one copy, and so do clang's builds
// (the fuzz targets), as clang cannot multiversion a template.
#if defined(__SANITIZE_THREAD__) || defined(__clang__)
#define ORVELO_VECTOR_CLONES
#else
#define ORVELO_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif

template <int N, bool kAdd>
ORVELO_VECTOR_CLONES void BlendPass(const std::uint8_t* first, std::size_t stride, const std::int16_t* w,
               std::size_t n, std::uint16_t* __restrict out) {
  std::uint16_t weight[N];
  for (int k = 0; k < N; ++k) weight[k] = static_cast<std::uint16_t>(w[k]);
  // The output never overlaps the source rows; saying so lets the loop become vector code
  // (byte pointers may otherwise alias anything).
  const std::uint8_t* __restrict row0 = first;
  const std::uint8_t* __restrict row1 = N > 1 ? first + stride : first;
  const std::uint8_t* __restrict row2 = N > 2 ? first + 2 * stride : first;
  const std::uint8_t* __restrict row3 = N > 3 ? first + 3 * stride : first;
  for (std::size_t i = 0; i < n; ++i) {
    // 16-bit sums (they cannot overflow) keep eight lanes to a vector.
    std::uint16_t sum = kAdd ? out[i] : std::uint16_t{0};
    sum = static_cast<std::uint16_t>(sum + weight[0] * row0[i]);
    if constexpr (N > 1) sum = static_cast<std::uint16_t>(sum + weight[1] * row1[i]);
    if constexpr (N > 2) sum = static_cast<std::uint16_t>(sum + weight[2] * row2[i]);
    if constexpr (N > 3) sum = static_cast<std::uint16_t>(sum + weight[3] * row3[i]);
    out[i] = sum;
  }
}

template <bool kAdd>
void BlendUpTo4(int rows, const std::uint8_t* first, std::size_t stride, const std::int16_t* w,
                std::size_t n, std::uint16_t* out) {
  switch (rows) {
    case 1: BlendPass<1, kAdd>(first, stride, w, n, out); break;
    case 2: BlendPass<2, kAdd>(first, stride, w, n, out); break;
    case 3: BlendPass<3, kAdd>(first, stride, w, n, out); break;
    default: BlendPass<4, kAdd>(first, stride, w, n, out); break;
  }
}

}  // namespace

void AreaScaler::BlendRows(const Picture& source, int y) {
  const std::size_t stride = source.Stride();
  const std::size_t at = static_cast<std::size_t>(y);
  const std::uint8_t* first = source.Bits() + static_cast<std::size_t>(down_.first[at]) * stride;
  const std::int16_t* w = &down_.weights[at * static_cast<std::size_t>(down_.taps)];
  const int count = down_.count[at];
  std::uint16_t* out = row_.data();
  for (int k = 0; k < count; k += kRowsPerPass) {
    const int rows = std::min(kRowsPerPass, count - k);
    const std::uint8_t* from = first + static_cast<std::size_t>(k) * stride;
    if (k == 0) {
      BlendUpTo4<false>(rows, from, stride, w + k, stride, out);
    } else {
      BlendUpTo4<true>(rows, from, stride, w + k, stride, out);
    }
  }
}

namespace {

#if defined(__SSE2__)
// One output pixel of ReduceRow from the blended row at `p` and its weight pairs `w`: the three
// bytes in the low bytes of the result, the fourth left for the caller to keep or drop.
// Taps in pairs: the two pixels' blue, green and red side by side meet their two weights in one
// signed multiply-add, lanes 0 … 2 ending as the three sums. The values are moved down by 2^15
// to fit its signed lanes; the weights' total brings that back.
inline std::uint32_t ReducePixel(const std::uint16_t* p, const std::int16_t* w, int pairs) {
  const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
  __m128i sum = _mm_set1_epi32((1 << (kShift - 1)) + (1 << 15) * kAcrossUnit);
  for (int j = 0; j < pairs; ++j, p += 6, w += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_xor_si128(_mm_unpacklo_epi16(a, b), bias),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(w))));
  }
  sum = _mm_srai_epi32(sum, kShift);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, sum), sum);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
}

// Writes a pixel's three bytes; all four of `bgr` where another pixel follows, which writes
// over the fourth.
inline void PutPixel(std::uint8_t* pixel, std::uint32_t bgr, bool last) {
  if (!last) {
    std::memcpy(pixel, &bgr, 4);
  } else {
    pixel[0] = static_cast<std::uint8_t>(bgr);
    pixel[1] = static_cast<std::uint8_t>(bgr >> 8);
    pixel[2] = static_cast<std::uint8_t>(bgr >> 16);
  }
}
#endif

#if defined(__x86_64__)
#define ORVELO_AVX2_ROWS 1
// ReducePixel for two neighbouring output pixels at once, one in each half of AVX2's registers:
// half the instructions for the pass that makes every output pixel. Returns how many pixels it
// made (all but an odd last one).
__attribute__((target("avx2"))) int ReducePixelPairs(const std::uint16_t* row, const int* first,
                                                     const std::int16_t* weights, int pairs, int width,
                                                     std::uint8_t* out) {
  const __m256i bias = _mm256_set1_epi16(static_cast<short>(0x8000));
  const __m256i start = _mm256_set1_epi32((1 << (kShift - 1)) + (1 << 15) * kAcrossUnit);
  const std::size_t stride = static_cast<std::size_t>(pairs) * 8;
  int x = 0;
  for (; x + 1 < width; x += 2) {
    const std::uint16_t* p0 = row + static_cast<std::ptrdiff_t>(first[x]) * 3;
    const std::uint16_t* p1 = row + static_cast<std::ptrdiff_t>(first[x + 1]) * 3;
    const std::int16_t* w0 = weights + static_cast<std::size_t>(x) * stride;
    const std::int16_t* w1 = w0 + stride;
    __m256i sum = start;
    for (int j = 0; j < pairs; ++j, p0 += 6, p1 += 6, w0 += 8, w1 += 8) {
      const __m256i a = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1)), 1);
      const __m256i b = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + 3))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + 3)), 1);
      const __m256i w = _mm256_inserti128_si256(
          _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w0))),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(w1)), 1);
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(_mm256_xor_si256(_mm256_unpacklo_epi16(a, b), bias), w));
    }
    sum = _mm256_srai_epi32(sum, kShift);
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(sum, sum), sum);
    const auto left = static_cast<std::uint32_t>(_mm256_extract_epi32(bytes, 0));
    const auto right = static_cast<std::uint32_t>(_mm256_extract_epi32(bytes, 4));
    std::uint8_t* pixel = out + static_cast<std::ptrdiff_t>(x) * 3;
    PutPixel(pixel, left, false);
    PutPixel(pixel + 3, right, x + 2 == width);
  }
  return x;
}
#endif

}  // namespace

void AreaScaler::ReduceRow(std::uint8_t* out) const {
  const int width = across_.target;
  int x = 0;
#if defined(ORVELO_AVX2_ROWS)
  if (avx2_) x = ReducePixelPairs(row_.data(), across_.first.data(), pairWeights_.data(), pairs_, width, out);
#endif
  for (; x < width; ++x) {
    const std::uint16_t* p = row_.data() + static_cast<std::ptrdiff_t>(across_.first[static_cast<std::size_t>(x)]) * 3;
    const std::int16_t* w = &pairWeights_[static_cast<std::size_t>(x) * static_cast<std::size_t>(pairs_) * 8];
    std::uint8_t* pixel = out + static_cast<std::ptrdiff_t>(x) * 3;
#if defined(__SSE2__)
    PutPixel(pixel, ReducePixel(p, w, pairs_), x + 1 == width);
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

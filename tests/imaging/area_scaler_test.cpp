// The reductions against a double-precision area average worked out here, on the recorded frames
// and on odd sizes, and the exact sizes of every kind of scale.
#include "imaging/area_scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/jpeg_file.h"
#include "imaging/thumbnail.h"
#include "tests/imaging/test_pictures.h"

namespace {

using imaging::AreaScaler;
using imaging::Picture;

// Each output byte as the exact mean of the source area its pixel covers.
std::vector<double> AreaAverage(const Picture& source, int width, int height) {
  std::vector<double> out(static_cast<std::size_t>(width) * height * 3);
  const double fx = static_cast<double>(source.Width()) / width;
  const double fy = static_cast<double>(source.Height()) / height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double sum[3] = {0, 0, 0};
      for (int sy = static_cast<int>(y * fy); sy < source.Height() && sy < (y + 1) * fy; ++sy) {
        const double wy = std::min((y + 1) * fy, sy + 1.0) - std::max(y * fy, double(sy));
        for (int sx = static_cast<int>(x * fx); sx < source.Width() && sx < (x + 1) * fx; ++sx) {
          const double wx = std::min((x + 1) * fx, sx + 1.0) - std::max(x * fx, double(sx));
          const std::uint8_t* p = source.Bits() + (static_cast<std::size_t>(sy) * source.Width() + sx) * 3;
          for (int c = 0; c < 3; ++c) sum[c] += wx * wy * p[c];
        }
      }
      for (int c = 0; c < 3; ++c) out[(static_cast<std::size_t>(y) * width + x) * 3 + c] = sum[c] / (fx * fy);
    }
  }
  return out;
}

struct Error {
  double psnr;
  double worst;
};

Error Compare(const Picture& picture, const std::vector<double>& reference) {
  double squares = 0, worst = 0;
  for (std::size_t i = 0; i < reference.size(); ++i) {
    const double d = picture.Bits()[i] - reference[i];
    squares += d * d;
    worst = std::max(worst, std::abs(d));
  }
  const double psnr = squares == 0 ? 99.0
                                   : 10.0 * std::log10(255.0 * 255.0 * double(reference.size()) / squares);
  return {psnr, worst};
}

std::unique_ptr<Picture> Noise(int width, int height, unsigned seed) {
  auto picture = Picture::Create(width, height);
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < picture->ByteCount(); ++i) picture->Bits()[i] = static_cast<std::uint8_t>(random());
  return picture;
}

struct Size {
  int width, height;
};

std::string SizeName(Size s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// The camera picture sizes a phone or the previews ask for, down to the largest reduction the
// area scaler takes; the 8-bit row weights keep it at 45 dB or more from the exact average, no
// byte more than 3 off.
class RecordedFrameReduction : public ::testing::TestWithParam<Size> {};

TEST_P(RecordedFrameReduction, MatchesTheExactAreaAverage) {
  SKIP_WITHOUT_VTEST();
  const Size size = GetParam();
  for (const int number : {1, 150, 400}) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.jpg", number);
    const auto frame = imaging::LoadJpegFile(testpictures::VtestFolder() / name);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(AreaScaler::Suits(frame->Width(), frame->Height(), size.width, size.height));
    const auto scaled = imaging::Thumbnail(*frame, size.width, size.height);
    ASSERT_TRUE(scaled);
    const Error error = Compare(*scaled, AreaAverage(*frame, size.width, size.height));
    EXPECT_GE(error.psnr, 45.0) << "frame " << number;
    EXPECT_LE(error.worst, 3.0) << "frame " << number;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RecordedFrameReduction,
                         ::testing::Values(Size{320, 240}, Size{176, 144}, Size{352, 288},
                                           Size{175, 143}, Size{768, 100}, Size{96, 72}),
                         [](const auto& info) { return SizeName(info.param); });

struct OddCase {
  Size from, to;
};

// Random pixels leave no flat area to hide a misplaced tap or a row read twice.
class OddSizes : public ::testing::TestWithParam<OddCase> {};

TEST_P(OddSizes, GiveTheExactSizeAndTheAreaAverageWhereReduced) {
  const OddCase c = GetParam();
  const auto source = Noise(c.from.width, c.from.height, 7);
  const auto scaled = imaging::Thumbnail(*source, c.to.width, c.to.height);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->Width(), c.to.width);
  EXPECT_EQ(scaled->Height(), c.to.height);
  if (AreaScaler::Suits(c.from.width, c.from.height, c.to.width, c.to.height)) {
    EXPECT_LE(Compare(*scaled, AreaAverage(*source, c.to.width, c.to.height)).worst, 3.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, OddSizes,
    ::testing::Values(OddCase{{1, 1}, {1, 1}}, OddCase{{7, 5}, {1, 1}}, OddCase{{7, 5}, {3, 2}},
                      OddCase{{7, 5}, {7, 5}}, OddCase{{7, 5}, {7, 1}}, OddCase{{7, 5}, {1, 5}},
                      OddCase{{7, 5}, {15, 11}}, OddCase{{9, 9}, {2, 2}}, OddCase{{8, 8}, {1, 1}},
                      OddCase{{9, 9}, {1, 1}}, OddCase{{1, 1}, {7, 5}}, OddCase{{64, 48}, {63, 47}},
                      OddCase{{768, 576}, {33, 25}}, OddCase{{100, 3}, {12, 1}}),
    [](const auto& info) {
      return SizeName(info.param.from) + "_to_" + SizeName(info.param.to);
    });

// The scaler kept per thread must redo its weights when the sizes change, and only its weights:
// the same request after others gives the same pixels.
TEST(AreaScalerTest, SizeChangesGiveTheSameResultAsAFreshScaler) {
  const auto source = Noise(97, 61, 3);
  AreaScaler kept;
  std::vector<std::unique_ptr<Picture>> fromKept;
  const Size sizes[] = {{40, 30}, {13, 61}, {97, 12}, {40, 30}};
  for (const Size s : sizes) {
    auto target = Picture::Create(s.width, s.height);
    kept.Scale(*source, *target);
    AreaScaler fresh;
    auto expected = Picture::Create(s.width, s.height);
    fresh.Scale(*source, *expected);
    EXPECT_EQ(0, std::memcmp(target->Bits(), expected->Bits(), target->ByteCount())) << SizeName(s);
  }
}

TEST(AreaScalerTest, TakesReductionsUpToItsFactorOnly) {
  EXPECT_TRUE(AreaScaler::Suits(768, 576, 96, 72));
  EXPECT_FALSE(AreaScaler::Suits(768, 576, 95, 72));
  EXPECT_FALSE(AreaScaler::Suits(320, 240, 640, 120));
  EXPECT_FALSE(AreaScaler::Suits(320, 240, 0, 120));
}

}  // namespace

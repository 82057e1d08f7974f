#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "imaging/frame_encoder.h"
#include "imaging/jpeg.h"
#include "imaging/thumbnail.h"
#include "tests/imaging/test_pictures.h"

namespace {

using imaging::Picture;

struct SizeQuality {
  int width;
  int height;
  int quality;
};

class StreamHeaderTest : public ::testing::TestWithParam<SizeQuality> {};

// The frame codec sends the bytes up to the first FF DA once per stream, so every frame of one
// size and quality, a difference picture included, must share them.
TEST_P(StreamHeaderTest, IsTheSameForEveryFrameOfOneSizeAndQuality) {
  SKIP_WITHOUT_VTEST();
  const auto [width, height, quality] = GetParam();
  imaging::JpegCompressor compressor;
  std::vector<std::uint8_t> first;
  for (int number : {1, 57, 133, 250, 399}) {
    const auto frame = testpictures::VtestFrame(number, width, height);
    ASSERT_TRUE(frame);
    const auto jpeg = compressor.Compress(*frame, quality);
    ASSERT_FALSE(jpeg.empty());
    const std::size_t header = StreamHeaderLength(jpeg);
    ASSERT_LT(header, jpeg.size()) << "no start of scan in frame " << number;
    if (first.empty()) {
      first.assign(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(header));
    } else {
      EXPECT_EQ(std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(header)), first)
          << "frame " << number;
    }
  }
  const auto flat = testpictures::Uniform(width, height, 128);
  const auto jpeg = compressor.Compress(*flat, quality);
  ASSERT_GE(jpeg.size(), first.size());
  EXPECT_EQ(std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(first.size())), first);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StreamHeaderTest,
                         ::testing::Values(SizeQuality{176, 144, 80}, SizeQuality{320, 240, 80},
                                           SizeQuality{352, 288, 76}, SizeQuality{320, 240, 1},
                                           SizeQuality{175, 143, 100}),
                         [](const auto& info) {
                           const auto& c = info.param;
                           return std::to_string(c.width) + "x" + std::to_string(c.height) + "_q" +
                                  std::to_string(c.quality);
                         });

TEST(StreamHeaderLengthTest, EndsAfterTheFirstStartOfScanPair) {
  struct Case {
    std::vector<std::uint8_t> jpeg;
    std::size_t expected;
  };
  const Case cases[] = {
      {{0xFF, 0xD8, 0xFF, 0xDA, 0x01, 0xFF, 0xDA}, 4},
      {{0xFF, 0xFF, 0xDA, 0x00}, 3},
      {{0xFF, 0xD8, 0xDA, 0xFF}, 4},  // no pair: all header, no body
      {{0xFF}, 1},
      {{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StreamHeaderLength(c.jpeg), c.expected);
}

TEST(JpegTest, CompressedPictureDecodesCloseToTheOriginal) {
  SKIP_WITHOUT_VTEST();
  const auto frame = testpictures::VtestFrame(10, 320, 240);
  ASSERT_TRUE(frame);
  imaging::JpegCompressor compressor;
  const auto jpeg = compressor.Compress(*frame, 90);
  const auto decoded = imaging::DecodeJpeg(jpeg);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->Width(), 320);
  ASSERT_EQ(decoded->Height(), 240);
  EXPECT_GT(testpictures::Psnr(*frame, *decoded), 30.0);
}

TEST(JpegTest, RefusesPicturesBeyondTheAllowedSizeAndDamagedData) {
  imaging::JpegCompressor compressor;
  const auto big = testpictures::Uniform(768, 576, 90);
  const auto encoded = compressor.Compress(*big, 80);
  const std::vector<std::uint8_t> jpeg(encoded.begin(), encoded.end());

  EXPECT_TRUE(imaging::DecodeJpeg(jpeg, 768, 576));
  EXPECT_FALSE(imaging::DecodeJpeg(jpeg, 767, 576));
  EXPECT_FALSE(imaging::DecodeJpeg(jpeg, 768, 575));
  EXPECT_FALSE(imaging::DecodeJpeg(std::span(jpeg).first(jpeg.size() / 2)));
  EXPECT_FALSE(imaging::DecodeJpeg(std::span(jpeg).first(2)));
  EXPECT_FALSE(imaging::DecodeJpeg({}));

  imaging::JpegDecompressor decompressor;
  auto other = Picture::Create(320, 240);
  EXPECT_FALSE(decompressor.DecompressInto(jpeg, *other));
}

TEST(JpegTest, ReducedSizeIsTheSmallestFastReductionThatCoversTheAskedSize) {
  const struct Case {
    int width, height, minWidth, minHeight, expectedWidth, expectedHeight;
  } cases[] = {
      {640, 480, 320, 240, 320, 240},  {640, 480, 321, 240, 640, 480}, {640, 480, 320, 241, 640, 480},
      {640, 480, 160, 120, 160, 120},  {640, 480, 100, 50, 160, 120},  {640, 480, 80, 60, 80, 60},
      {640, 480, 1, 1, 80, 60},        {768, 576, 320, 240, 384, 288}, {768, 576, 176, 144, 192, 144},
      {641, 481, 321, 241, 321, 241},  {640, 480, 640, 480, 640, 480}, {640, 480, 1000, 100, 640, 480},
  };
  for (const Case& c : cases) {
    const imaging::JpegSize size = imaging::ReducedSize(c.width, c.height, c.minWidth, c.minHeight);
    EXPECT_EQ(size.width, c.expectedWidth) << c.width << "x" << c.height << " for " << c.minWidth << "x" << c.minHeight;
    EXPECT_EQ(size.height, c.expectedHeight) << c.width << "x" << c.height << " for " << c.minWidth << "x" << c.minHeight;
  }
}

TEST(JpegTest, AReducedDecodeIsCloseToAFullDecodeScaledDown) {
  SKIP_WITHOUT_VTEST();
  const auto frame = testpictures::VtestFrame(1, 768, 576);
  ASSERT_TRUE(frame);
  imaging::JpegCompressor compressor;
  const auto encoded = compressor.Compress(*frame, 85);
  const std::vector<std::uint8_t> jpeg(encoded.begin(), encoded.end());
  for (const auto& [w, h] : {std::pair{384, 288}, {192, 144}, {96, 72}}) {
    const auto reduced = imaging::DecodeJpegReduced(jpeg, w, h);
    ASSERT_TRUE(reduced);
    ASSERT_EQ(reduced->Width(), w);
    ASSERT_EQ(reduced->Height(), h);
    const auto full = imaging::DecodeJpeg(jpeg);
    ASSERT_TRUE(full);
    const auto scaled = imaging::Thumbnail(*full, w, h);
    EXPECT_GT(testpictures::Psnr(*scaled, *reduced), 28.0) << w;
  }
  // Damaged data is refused at a reduced size too, and so is a size beyond the limits.
  EXPECT_FALSE(imaging::DecodeJpegReduced(std::span(jpeg).first(jpeg.size() / 2), 96, 72));
  EXPECT_FALSE(imaging::DecodeJpegReduced(jpeg, 96, 72, 767, 576));
  imaging::JpegDecompressor decompressor;
  auto half = Picture::Create(384, 288);
  EXPECT_TRUE(decompressor.DecompressInto(jpeg, *half));
}

// A damaged stream (here its start-of-scan segment zeroed, as a damaged recording gives it)
// fails alone: the same decompressor decodes the next good JPEG.
TEST(JpegTest, DamagedStreamDoesNotSpoilTheNextDecode) {
  imaging::JpegCompressor compressor;
  const auto picture = testpictures::Uniform(64, 48, 90);
  const auto encoded = compressor.Compress(*picture, 80);
  const std::vector<std::uint8_t> good(encoded.begin(), encoded.end());
  const std::size_t scan = StreamHeaderLength(good);
  for (std::size_t damaged : {scan, scan + 20}) {
    std::vector<std::uint8_t> bad = good;
    std::fill(bad.begin() + static_cast<long>(damaged), bad.begin() + static_cast<long>(damaged + 40), 0);
    imaging::JpegDecompressor decompressor;
    auto into = Picture::Create(64, 48);
    EXPECT_FALSE(decompressor.DecompressInto(bad, *into)) << damaged;
    EXPECT_TRUE(decompressor.DecompressInto(good, *into)) << damaged;
    EXPECT_EQ(into->Bits()[0], picture->Bits()[0]);
  }
}

TEST(JpegTest, RefusesBadQualityAndSize) {
  imaging::JpegCompressor compressor;
  const auto picture = testpictures::Uniform(16, 16, 7);
  EXPECT_TRUE(compressor.Compress(*picture, 101).empty());
  EXPECT_TRUE(compressor.Compress(*picture, -1).empty());
  EXPECT_FALSE(compressor.Compress(*picture, 0).empty());
  EXPECT_TRUE(compressor.Compress(picture->Bits(), 0, 16, 50).empty());
}

struct ScaleCase {
  int fromWidth, fromHeight, toWidth, toHeight;
};

class ThumbnailTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ThumbnailTest, GivesExactlyTheSizeAndKeepsColours) {
  const auto c = GetParam();
  auto source = Picture::Create(c.fromWidth, c.fromHeight);
  ASSERT_TRUE(source);
  // Blue, green and red apart, so a channel swap or a colour-space round trip shows.
  for (std::size_t i = 0; i < source->ByteCount(); i += 3) {
    source->Bits()[i] = 30;
    source->Bits()[i + 1] = 140;
    source->Bits()[i + 2] = 220;
  }
  const auto thumbnail = imaging::Thumbnail(*source, c.toWidth, c.toHeight);
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->Width(), c.toWidth);
  EXPECT_EQ(thumbnail->Height(), c.toHeight);
  const int expected[3] = {30, 140, 220};
  int worst = 0;
  for (std::size_t i = 0; i < thumbnail->ByteCount(); ++i) {
    worst = std::max(worst, std::abs(thumbnail->Bits()[i] - expected[i % 3]));
  }
  EXPECT_LE(worst, 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ThumbnailTest,
                         ::testing::Values(ScaleCase{768, 576, 320, 240}, ScaleCase{768, 576, 175, 143},
                                           ScaleCase{326, 245, 176, 144}, ScaleCase{176, 144, 352, 288},
                                           ScaleCase{64, 48, 64, 48}, ScaleCase{1, 1, 3, 5}),
                         [](const auto& info) {
                           const auto& c = info.param;
                           return std::to_string(c.fromWidth) + "x" + std::to_string(c.fromHeight) +
                                  "_to_" + std::to_string(c.toWidth) + "x" + std::to_string(c.toHeight);
                         });

TEST(ThumbnailTest, RefusesInvalidSizes) {
  const auto source = testpictures::Uniform(8, 8, 1);
  EXPECT_FALSE(imaging::Thumbnail(*source, 0, 8));
  EXPECT_FALSE(imaging::Thumbnail(*source, 8, -1));
  EXPECT_FALSE(imaging::Thumbnail(*source, Picture::kMaxDimension + 1, 8));
}

}  // namespace

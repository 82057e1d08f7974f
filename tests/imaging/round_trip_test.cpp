#include <gtest/gtest.h>

#include "tests/imaging/codec_fixture.h"

namespace {

struct StreamCase {
  double threshold;
  int step;
  int quality;
  bool fullFrames;
  bool differenceFrames;
};

// Every decoded frame is at least this close to the camera's picture.
constexpr double kMinimumPsnr = 30.0;

class RoundTripTest : public CodecFixture, public ::testing::WithParamInterface<StreamCase> {};

// A camera's frames through encoder and decoder: start frame, then following frames of both
// kinds, each decoded picture close to what the camera gave.
TEST_P(RoundTripTest, DecodedFramesStayCloseToTheCameraPictures) {
  SKIP_WITHOUT_VTEST();
  const auto c = GetParam();
  Configure(320, 240, c.quality, c.step, c.threshold);
  int kinds[2] = {0, 0};
  for (int number = 1; number <= 60; ++number) {
    auto frame = testpictures::VtestFrame(number, 320, 240);
    ASSERT_TRUE(frame);
    const auto original = testpictures::Copy(*frame);
    std::unique_ptr<imaging::Picture> decoded;
    if (number == 1) {
      ASSERT_EQ(Start(*frame), S_OK);
      decoded = decoder->DecodeStartFrame(Body(), Header());
    } else {
      ASSERT_EQ(Next(*frame), S_OK);
      ++kinds[kind];
      decoded = decoder->DecodeNextFrame(Body(), kind);
    }
    ASSERT_TRUE(decoded) << "frame " << number;
    EXPECT_GE(testpictures::Psnr(*original, *decoded), kMinimumPsnr) << "frame " << number;
  }
  EXPECT_EQ(kinds[imaging::kFullFrame] > 0, c.fullFrames);
  EXPECT_EQ(kinds[imaging::kDifferenceFrame] > 0, c.differenceFrames);
  EXPECT_TRUE(boxes.Shown().empty());
}

INSTANTIATE_TEST_SUITE_P(Streams, RoundTripTest,
                         ::testing::Values(StreamCase{0.0, 4, 80, true, false},
                                           StreamCase{0.2, 4, 80, false, true},
                                           StreamCase{0.2, 1, 90, false, true},
                                           StreamCase{0.02, 4, 60, true, true}),
                         [](const auto& info) {
                           const auto& c = info.param;
                           return "threshold" + std::to_string(int(c.threshold * 1000)) + "_step" +
                                  std::to_string(c.step) + "_quality" + std::to_string(c.quality);
                         });

}  // namespace

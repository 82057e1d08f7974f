#include <gtest/gtest.h>

#include <cstring>

#include "capture/no_video_frame.h"
#include "resources/no_video_bitmap.h"

namespace {

namespace bitmap = resources::no_video_bitmap;

bool IsWhite(const std::uint8_t* pixel) {
  return pixel[0] > 200 && pixel[1] > 200 && pixel[2] > 200;
}

TEST(NoVideoFrameTest, BitmapIsADarkFieldWithWhiteTextAtItsCentre) {
  const imaging::Picture* picture = NoVideoBitmap();
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->Width(), 326);
  ASSERT_EQ(picture->Height(), 245);
  // Dark blue-green: no red, blue and green about equal and low.
  const std::uint8_t* corner = picture->Bits();
  EXPECT_EQ(corner[2], 0);
  EXPECT_LT(corner[0], 128);
  EXPECT_LT(corner[1], 128);
  EXPECT_GT(corner[0], 32);
  EXPECT_GT(corner[1], 32);

  int left = picture->Width(), right = -1, top = picture->Height(), bottom = -1;
  for (int y = 0; y < picture->Height(); ++y) {
    for (int x = 0; x < picture->Width(); ++x) {
      if (!IsWhite(picture->Bits() + (y * picture->Width() + x) * 3)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, 0) << "no text";
  EXPECT_LE(std::abs((left + right) - (picture->Width() - 1)), 2);
  EXPECT_LE(std::abs((top + bottom) - (picture->Height() - 1)), 2);
  EXPECT_GT(right - left, picture->Width() / 3);
}

TEST(NoVideoFrameTest, ScalesToTheSizeAskedFor) {
  for (auto [width, height] : {std::pair{176, 144}, {320, 240}, {352, 288}, {326, 245}, {3, 2}}) {
    const auto frame = NoVideoFrame(width, height);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->Width(), width);
    EXPECT_EQ(frame->Height(), height);
    if (width > 32) {
      EXPECT_EQ(frame->Bits()[2], 0);  // the corner is still the field
    }
  }
  const auto same = NoVideoFrame(326, 245);
  EXPECT_EQ(std::memcmp(same->Bits(), NoVideoBitmap()->Bits(), same->ByteCount()), 0);
  EXPECT_FALSE(NoVideoFrame(0, 144));
  EXPECT_FALSE(NoVideoFrame(176, -2));
}

}  // namespace

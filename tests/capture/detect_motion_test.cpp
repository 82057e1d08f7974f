#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/imaging/test_pictures.h"
#include "tests/support/fake_camera.h"
#include "tests/support/replay_capture_device.h"

namespace {

using imaging::Picture;
using testsupport::FakeCamera;
using testpictures::Uniform;

constexpr int kWidth = 176;
constexpr int kHeight = 144;
constexpr int kBytes = kWidth * kHeight * 3;  // 76,032

// A picture `base` everywhere except that its first `raised` bytes are one higher.
std::unique_ptr<Picture> Stepped(std::uint8_t base, int raised) {
  auto picture = Uniform(kWidth, kHeight, base);
  std::memset(picture->Bits(), base + 1, static_cast<std::size_t>(raised));
  return picture;
}

// The camera's picture is measured at the size asked, whatever size the camera has.
TEST(DetectMotionTest, FirstTestComparesWithABlackReference) {
  for (const auto& [width, height] : {std::pair{kWidth, kHeight}, std::pair{352, 288}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    FakeCamera camera;
    camera.Queue(Uniform(width, height, 100));
    EXPECT_TRUE(camera.DetectMotion(kWidth, kHeight, kBytes));
    EXPECT_DOUBLE_EQ(camera.m_motionLevel, 100.0 / std::sqrt(double(kBytes)));
    EXPECT_TRUE(std::all_of(camera.m_motionReference.begin(), camera.m_motionReference.begin() + kBytes,
                            [](std::uint8_t b) { return b == 100; }));
  }
}

// At sensitivity 50, motion needs √sum > 0.03 × 76,032 = 2,280.96. Against a reference of all
// 10, bytes of 18 and 19 give sums on either side of it: 64 × 76,032 + 17 × k.
TEST(DetectMotionTest, DefaultSensitivityNeedsTheRootOfTheSumAbove228096) {
  struct Case {
    int raised;
    bool motion;
  };
  for (const auto& c : {Case{19'807, false}, Case{19'808, true}}) {
    SCOPED_TRACE(c.raised);
    FakeCamera camera;
    camera.Queue(Uniform(kWidth, kHeight, 10));
    camera.Queue(Stepped(18, c.raised));
    camera.DetectMotion(kWidth, kHeight, kBytes);
    EXPECT_EQ(camera.DetectMotion(kWidth, kHeight, kBytes), c.motion);
    EXPECT_NEAR(camera.m_motionLevel * kBytes, 2'280.96, 0.005);
  }
}

TEST(DetectMotionTest, HigherSensitivityLowersTheThreshold) {
  // A uniform change of d gives a level of d ÷ √76,032 = d ÷ 275.74.
  struct Case {
    int sensitivity;
    int change;
    bool motion;
  };
  const Case cases[] = {{0, 9, false},  {0, 10, true},  {50, 8, false},
                        {50, 9, true},  {100, 6, false}, {100, 7, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "S " << c.sensitivity << ", change " << c.change);
    FakeCamera camera;
    camera.m_motionSensitivity = c.sensitivity;
    camera.Queue(Uniform(kWidth, kHeight, 120));
    camera.Queue(Uniform(kWidth, kHeight, std::uint8_t(120 - c.change)));
    camera.DetectMotion(kWidth, kHeight, kBytes);
    EXPECT_EQ(camera.DetectMotion(kWidth, kHeight, kBytes), c.motion);
  }
}

TEST(DetectMotionTest, NoVideoTwiceIsNoMotion) {
  CReplayCaptureDevice camera({});  // stopped: it gives the NO VIDEO picture
  camera.DetectMotion(kWidth, kHeight, kBytes);
  EXPECT_FALSE(camera.DetectMotion(kWidth, kHeight, kBytes));
  EXPECT_EQ(camera.m_motionLevel, 0.0);
}

TEST(DetectMotionTest, CameraWithoutANewPictureKeepsItsReference) {
  FakeCamera camera;
  camera.Queue(Uniform(kWidth, kHeight, 60));
  camera.Queue(nullptr);
  camera.Queue(nullptr);
  camera.Queue(Uniform(kWidth, kHeight, 60));
  camera.DetectMotion(kWidth, kHeight, kBytes);
  const double level = camera.m_motionLevel;
  const auto reference = camera.m_motionReference;
  EXPECT_FALSE(camera.DetectMotion(kWidth, kHeight, kBytes));
  EXPECT_FALSE(camera.DetectMotion(kWidth, kHeight, kBytes));
  EXPECT_EQ(camera.m_motionLevel, level);
  EXPECT_TRUE(camera.m_motionReference == reference);
  // The next picture is compared with the last one the camera gave.
  EXPECT_FALSE(camera.DetectMotion(kWidth, kHeight, kBytes));
  EXPECT_EQ(camera.m_motionLevel, 0.0);
}

TEST(DetectMotionTest, RefusesByteCountsThatAreNotThePicture) {
  struct Case {
    int width, height, byteCount;
  };
  const Case cases[] = {{176, 144, 76'031}, {400, 400, 480'000}, {0, 144, 0}, {176, -1, -528}};
  for (const auto& c : cases) {
    FakeCamera camera;
    EXPECT_FALSE(camera.DetectMotion(c.width, c.height, c.byteCount));
    EXPECT_EQ(camera.counts->frames, 0);
  }
}

}  // namespace

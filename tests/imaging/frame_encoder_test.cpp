#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "tests/imaging/codec_fixture.h"

namespace {

using imaging::Picture;
using testpictures::Uniform;

bool AllBytesAre(const Picture& picture, std::uint8_t value) {
  return std::all_of(picture.Bits(), picture.Bits() + picture.ByteCount(),
                     [value](std::uint8_t b) { return b == value; });
}

using EncoderTest = CodecFixture;

TEST_F(EncoderTest, DifferenceBytesAreTheQuarterDifferenceTruncatedTowardZeroPlus128) {
  struct Case {
    std::uint8_t reference, current, expected;
  };
  const Case cases[] = {{255, 0, 65}, {0, 255, 191}, {3, 0, 128}, {4, 0, 127},
                        {0, 3, 128},  {0, 4, 129},   {9, 9, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.current) << " - " << int(c.reference));
    Configure(16, 16, 80, 1, 1e9);
    auto start = Uniform(16, 16, c.reference);
    ASSERT_EQ(Start(*start), S_OK);
    auto next = Uniform(16, 16, c.current);
    ASSERT_EQ(Next(*next), S_OK);
    EXPECT_EQ(kind, imaging::kDifferenceFrame);
    EXPECT_TRUE(AllBytesAre(*next, c.expected));
    EXPECT_TRUE(std::all_of(encoder->m_reference.begin(), encoder->m_reference.begin() + 768,
                            [&](std::uint8_t b) { return b == c.reference; }));
  }
}

TEST_F(EncoderTest, FrameEqualToTheReferenceIsADifferenceFrameOfAll128) {
  SKIP_WITHOUT_VTEST();
  Configure(320, 240);
  auto start = testpictures::VtestFrame(20, 320, 240);
  ASSERT_TRUE(start);
  auto same = testpictures::Copy(*start);
  ASSERT_EQ(Start(*start), S_OK);
  ASSERT_EQ(Next(*same), S_OK);
  EXPECT_EQ(kind, imaging::kDifferenceFrame);
  EXPECT_TRUE(AllBytesAre(*same, 128));
  EXPECT_GT(bodyLength, 0);
}

// The whole picture's squared differences outgrow 32 bits at the phones' sizes: a sum that
// wrapped would make black to white look like a small change.
TEST_F(EncoderTest, BlackToWhiteAtARealSizeIsAFullFrame) {
  struct Case {
    int width, height;
  } cases[] = {{176, 144}, {320, 240}, {352, 288}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    Configure(c.width, c.height, 80, 4, 0.2);
    auto black = Uniform(c.width, c.height, 0);
    ASSERT_EQ(Start(*black), S_OK);
    auto white = Uniform(c.width, c.height, 255);
    ASSERT_EQ(Next(*white), S_OK);
    EXPECT_EQ(kind, imaging::kFullFrame);
  }
}

TEST_F(EncoderTest, ThresholdDecidesBetweenFullAndDifferenceFrames) {
  constexpr int kSide = 16;
  const double largestE = 255.0 / std::sqrt(kSide * kSide * 3.0);
  struct Case {
    double threshold;
    std::uint8_t reference, current, expectedKind;
  };
  const Case cases[] = {
      {0.0, 50, 50, imaging::kFullFrame},  // E = 0 is not below 0
      {0.0, 0, 255, imaging::kFullFrame},
      {largestE * 1.001, 0, 255, imaging::kDifferenceFrame},
      {largestE * 1.001, 255, 0, imaging::kDifferenceFrame},
      {largestE * 0.5, 0, 255, imaging::kFullFrame},
      {largestE * 0.5, 100, 110, imaging::kDifferenceFrame},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << ", " << int(c.reference)
                                    << " -> " << int(c.current));
    Configure(kSide, kSide, 80, 1, c.threshold);
    auto start = Uniform(kSide, kSide, c.reference);
    ASSERT_EQ(Start(*start), S_OK);
    auto next = Uniform(kSide, kSide, c.current);
    ASSERT_EQ(Next(*next), S_OK);
    EXPECT_EQ(kind, c.expectedKind);
    // A full frame keeps its quantised pixels and becomes the reference; a difference frame
    // leaves the reference alone.
    const std::uint8_t kept = c.expectedKind == imaging::kFullFrame ? c.current : c.reference;
    EXPECT_EQ(encoder->m_reference[0], kept);
    EXPECT_EQ(encoder->m_reference[kSide * kSide * 3 - 1], kept);
    if (c.expectedKind == imaging::kFullFrame) {
      EXPECT_TRUE(AllBytesAre(*next, c.current));
    }
  }
}

TEST_F(EncoderTest, QuantisesEveryByteToAMultipleOfTheStep) {
  for (int step : {1, 2, 3, 4, 7, 255, 256}) {
    SCOPED_TRACE(testing::Message() << "step " << step);
    Configure(16, 16, 80, step);
    auto frame = Picture::Create(16, 16);
    for (std::size_t i = 0; i < frame->ByteCount(); ++i) frame->Bits()[i] = std::uint8_t(i);
    ASSERT_EQ(Start(*frame), S_OK);
    for (std::size_t i = 0; i < frame->ByteCount(); ++i) {
      const int v = std::uint8_t(i);
      ASSERT_EQ(frame->Bits()[i], step * (v / step)) << "byte " << v;
      ASSERT_EQ(encoder->m_reference[i], frame->Bits()[i]);
    }
  }
  // The two ends of step 4.
  Configure(1, 1, 80, 4);
  for (auto [in, out] : {std::pair{0, 0}, {3, 0}, {252, 252}, {255, 252}}) {
    auto pixel = Uniform(1, 1, std::uint8_t(in));
    ASSERT_EQ(Start(*pixel), S_OK);
    EXPECT_TRUE(AllBytesAre(*pixel, std::uint8_t(out))) << in;
  }
}

// A frame other readers share is encoded through a work picture: the same body, kind and
// reference as the encode in place, the shared frame untouched, and a work picture of another
// size refused.
TEST_F(EncoderTest, AFrameEncodedThroughAWorkPictureStaysAsItWas) {
  struct Case {
    int step;
    double threshold;
  };
  // Step 4 quantises by a mask, step 3 through a table; threshold 0 makes every frame full.
  const Case cases[] = {{4, 0.2}, {4, 0.0}, {3, 0.2}, {3, 0.0}};
  constexpr int kWidth = 40;
  constexpr int kHeight = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << c.step << ", threshold " << c.threshold);
    Configure(kWidth, kHeight, 80, c.step, c.threshold);
    FrameEncoder inPlace;
    inPlace.m_width = kWidth;
    inPlace.m_height = kHeight;
    inPlace.m_quality = 80;
    inPlace.m_byteCount = kWidth * kHeight * 3;
    inPlace.m_step = c.step;
    inPlace.m_threshold = c.threshold;
    std::mt19937 random(7);
    const auto noise = [&](std::uint8_t base) {
      auto picture = Uniform(kWidth, kHeight, base);
      for (std::size_t i = 0; i < picture->ByteCount(); ++i) {
        picture->Bits()[i] = static_cast<std::uint8_t>(base + random() % 24);
      }
      return picture;
    };
    auto start = noise(100);
    auto startCopy = Picture::Create(kWidth, kHeight);
    std::memcpy(startCopy->Bits(), start->Bits(), start->ByteCount());
    ASSERT_EQ(Start(*start), S_OK);
    std::vector<std::uint8_t> otherBody(imaging::kMaxBodyBytes), otherHeader(imaging::kMaxHeaderBytes);
    std::int32_t otherBodyLength = 0, otherHeaderLength = 0;
    ASSERT_EQ(inPlace.EncodeStartFrame(*startCopy, otherBody, otherBodyLength, otherHeader, otherHeaderLength), S_OK);
    const auto shared = noise(110);
    const std::vector<std::uint8_t> before(shared->Bits(), shared->Bits() + shared->ByteCount());
    auto work = Picture::Create(kWidth, kHeight);
    ASSERT_EQ(encoder->EncodeNextFrame(*shared, *work, body, bodyLength, kind), S_OK);
    auto copy = Picture::Create(kWidth, kHeight);
    std::memcpy(copy->Bits(), before.data(), before.size());
    std::uint8_t otherKind = 0;
    ASSERT_EQ(inPlace.EncodeNextFrame(*copy, otherBody, otherBodyLength, otherKind), S_OK);
    EXPECT_EQ(kind, otherKind);
    EXPECT_TRUE(std::equal(Body().begin(), Body().end(), otherBody.begin(), otherBody.begin() + otherBodyLength));
    EXPECT_EQ(encoder->m_reference, inPlace.m_reference);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), shared->Bits()));
    EXPECT_TRUE(std::equal(work->Bits(), work->Bits() + work->ByteCount(), copy->Bits()));
    auto smaller = Picture::Create(kWidth - 8, kHeight);
    EXPECT_EQ(encoder->EncodeNextFrame(*shared, *smaller, body, bodyLength, kind), E_FAIL);
  }
}

TEST_F(EncoderTest, StartFrameSplitsItsJpegAtTheStartOfScan) {
  Configure(64, 48);
  auto frame = Uniform(64, 48, 77);
  ASSERT_EQ(Start(*frame), S_OK);
  ASSERT_GE(headerLength, 4);
  EXPECT_EQ(encoder->m_headerLength, headerLength);
  EXPECT_EQ(header[0], 0xFF);
  EXPECT_EQ(header[1], 0xD8);
  EXPECT_EQ(header[headerLength - 2], 0xFF);
  EXPECT_EQ(header[headerLength - 1], 0xDA);
  ASSERT_GE(bodyLength, 2);
  EXPECT_EQ(body[bodyLength - 2], 0xFF);  // the body ends the JPEG: EOI
  EXPECT_EQ(body[bodyLength - 1], 0xD9);
  EXPECT_TRUE(Messages().empty());
}

// Settings or buffers the stream cannot work with are refused; nothing is written outside the
// buffers the caller gave.
TEST_F(EncoderTest, RefusesWhatCannotBeEncoded) {
  struct Case {
    const char* name;
    int width, height, byteCount, step;
    int frameWidth;
    std::size_t headerRoom, bodyRoom;
    bool message;
  };
  const Case cases[] = {
      {"step 0", 64, 48, 64 * 48 * 3, 0, 64, 4096, 131072, true},
      {"negative step", 64, 48, 64 * 48 * 3, -4, 64, 4096, 131072, true},
      {"byte count above the reference", 400, 400, 400 * 400 * 3, 4, 400, 4096, 131072, true},
      {"byte count not the picture's", 64, 48, 64 * 48 * 3 - 3, 4, 64, 4096, 131072, true},
      {"frame of another size", 64, 48, 64 * 48 * 3, 4, 65, 4096, 131072, false},
      {"header buffer too small", 64, 48, 64 * 48 * 3, 4, 64, 100, 131072, true},
      {"body buffer too small", 64, 48, 64 * 48 * 3, 4, 64, 4096, 40, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RecordingMessageBoxes caseBoxes;
    encoder = std::make_unique<FrameEncoder>();
    encoder->m_width = c.width;
    encoder->m_height = c.height;
    encoder->m_byteCount = c.byteCount;
    encoder->m_quality = 80;
    encoder->m_step = c.step;
    std::fill(header.begin(), header.end(), 0xEE);
    std::fill(body.begin(), body.end(), 0xEE);
    auto frame = Uniform(c.frameWidth, c.height, 100);
    std::int32_t bodyOut = -1;
    std::int32_t headerOut = -1;
    EXPECT_EQ(encoder->EncodeStartFrame(*frame, std::span(body).first(c.bodyRoom), bodyOut,
                                        std::span(header).first(c.headerRoom), headerOut),
              E_FAIL);
    EXPECT_EQ(bodyOut, -1);
    EXPECT_EQ(headerOut, -1);
    EXPECT_TRUE(std::all_of(header.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(c.headerRoom, 4096)),
                            header.end(), [](std::uint8_t b) { return b == 0xEE; }));
    EXPECT_TRUE(std::all_of(body.begin() + static_cast<std::ptrdiff_t>(c.bodyRoom), body.end(),
                            [](std::uint8_t b) { return b == 0xEE; }));
    const auto shown = caseBoxes.Shown();
    ASSERT_EQ(shown.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(shown[0].text, "Error converting frame.");
    }
  }
}

TEST_F(EncoderTest, JpegLargerThanTheStreamBlockIsAConversionError) {
  // Noise at the highest quality does not compress below 131,072 bytes at 352 × 288.
  Configure(352, 288, 100, 1);
  auto noise = Picture::Create(352, 288);
  std::mt19937 random(7);
  for (std::size_t i = 0; i < noise->ByteCount(); ++i) noise->Bits()[i] = std::uint8_t(random());
  EXPECT_EQ(Start(*noise), E_FAIL);
  EXPECT_EQ(Messages(), std::vector<std::string>{"Error converting frame."});
}

TEST_F(EncoderTest, FollowingFrameNeedsAStartFrameOfTheSameStream) {
  Configure(32, 32);
  auto frame = Uniform(32, 32, 10);
  EXPECT_EQ(Next(*frame), E_FAIL);
  ASSERT_EQ(Start(*frame), S_OK);
  encoder->m_quality = 50;  // another quality needs a new stream header
  EXPECT_EQ(Next(*frame), E_FAIL);
  encoder->m_quality = 80;
  EXPECT_EQ(Next(*frame), S_OK);
  EXPECT_TRUE(Messages().empty());
}

}  // namespace

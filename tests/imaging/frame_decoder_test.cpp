#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/imaging/codec_fixture.h"

namespace {

using imaging::Picture;
using testpictures::Uniform;

constexpr char kOpenError[] = "Error opening image on frame decoding.";
constexpr char kStreamError[] = "Error creating stream on frame decoding.";

// A picture with detail everywhere, so its JPEG has a body worth cutting.
std::unique_ptr<Picture> Gradient(int width, int height) {
  auto picture = Picture::Create(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width * 3; ++x) {
      picture->Bits()[y * width * 3 + x] = std::uint8_t((x * 7 + y * 3) ^ (x * y));
    }
  }
  return picture;
}

class DecoderTest : public CodecFixture {
 protected:
  // Encodes a start frame and returns its header and body.
  void MakeStream(Picture& start) {
    ASSERT_EQ(Start(start), S_OK);
    streamHeader.assign(Header().begin(), Header().end());
    startBody.assign(Body().begin(), Body().end());
  }

  std::vector<std::uint8_t> streamHeader;
  std::vector<std::uint8_t> startBody;
};

TEST_F(DecoderTest, DifferenceFramesAddToTheReferenceClamped) {
  struct Case {
    std::uint8_t reference, difference, expected;
  };
  const Case cases[] = {{200, 0, 0},     {10, 255, 255}, {100, 128, 100},
                        {100, 129, 104}, {3, 127, 0},    {250, 130, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "reference " << int(c.reference) << ", difference byte "
                                    << int(c.difference));
    // Flat grey at quality 100 survives JPEG exactly, so the decoded bytes are known.
    decoder = std::make_unique<FrameDecoder>();
    Configure(16, 16, 100, 1);
    auto start = Uniform(16, 16, c.reference);
    MakeStream(*start);
    auto first = decoder->DecodeStartFrame(startBody, streamHeader);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->Bits()[0], c.reference);

    FrameEncoder other;
    other.m_width = other.m_height = 16;
    other.m_byteCount = 768;
    other.m_quality = 100;
    other.m_step = 1;
    auto differencePicture = Uniform(16, 16, c.difference);
    ASSERT_EQ(other.EncodeStartFrame(*differencePicture, body, bodyLength, header, headerLength),
              S_OK);
    auto decoded = decoder->DecodeNextFrame(Body(), imaging::kDifferenceFrame);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(std::all_of(decoded->Bits(), decoded->Bits() + 768,
                            [&](std::uint8_t b) { return b == c.expected; }));
    EXPECT_EQ(decoder->m_reference[0], c.reference);  // a difference frame keeps the reference
  }
}

TEST_F(DecoderTest, FullFrameReplacesTheReference) {
  Configure(16, 16, 100, 1);
  auto start = Uniform(16, 16, 40);
  MakeStream(*start);
  ASSERT_TRUE(decoder->DecodeStartFrame(startBody, streamHeader));
  auto full = Uniform(16, 16, 160);
  ASSERT_EQ(Start(*full), S_OK);
  for (std::uint8_t kind : {1, 2, 255}) {
    auto decoded = decoder->DecodeNextFrame(Body(), kind);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Bits()[0], 160);
    EXPECT_EQ(decoder->m_reference[0], 160);
    EXPECT_EQ(decoder->m_reference[767], 160);
  }
}

// Whatever arrives, a bad frame gives no picture and the message, and the reference stays.
TEST_F(DecoderTest, HostileBodiesGiveNoPicture) {
  Configure(64, 48);
  auto start = Gradient(64, 48);
  MakeStream(*start);
  ASSERT_TRUE(decoder->DecodeStartFrame(startBody, streamHeader));
  const auto reference = decoder->m_reference;

  std::vector<std::vector<std::uint8_t>> bodies;
  for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{9}, startBody.size() / 3,
                          startBody.size() / 2, startBody.size() - 2}) {
    bodies.emplace_back(startBody.begin(), startBody.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  std::mt19937 random(3);
  for (int i = 0; i < 20; ++i) {
    std::vector<std::uint8_t> noise(1 + random() % 3000);
    for (auto& b : noise) b = std::uint8_t(random());
    bodies.push_back(std::move(noise));
  }
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "body " << i << " of " << bodies[i].size() << " bytes");
    testsupport::RecordingMessageBoxes caseBoxes;
    for (std::uint8_t kind : {0, 1}) {
      EXPECT_FALSE(decoder->DecodeNextFrame(bodies[i], kind));
    }
    ASSERT_EQ(caseBoxes.Count(), 2u);
    EXPECT_EQ(caseBoxes.Shown()[0].text, kOpenError);
    EXPECT_TRUE(decoder->m_reference == reference);
  }
}

TEST_F(DecoderTest, StartFrameOfAnotherSizeIsRefusedBeforeDecoding) {
  Configure(176, 144);
  auto small = Gradient(176, 144);
  MakeStream(*small);
  for (auto [width, height] : {std::pair{320, 240}, {176, 143}, {175, 144}}) {
    testsupport::RecordingMessageBoxes caseBoxes;
    decoder->m_width = width;
    decoder->m_height = height;
    decoder->m_byteCount = width * height * 3;
    EXPECT_FALSE(decoder->DecodeStartFrame(startBody, streamHeader));
    ASSERT_EQ(caseBoxes.Count(), 1u);
    EXPECT_EQ(caseBoxes.Shown()[0].text, kOpenError);
    // The header is kept all the same.
    EXPECT_EQ(decoder->m_headerLength, static_cast<std::int32_t>(streamHeader.size()));
  }
}

TEST_F(DecoderTest, InputsBeyondTheStreamBlockAreRefused) {
  Configure(64, 48);
  struct Case {
    const char* name;
    std::size_t headerBytes, bodyBytes;
    const char* message;
  };
  const Case cases[] = {
      {"header above 4,096 bytes", 4097, 10, kStreamError},
      {"4,096 + a body one byte too long", 4096, 131072 - 4096 + 1, kStreamError},
      {"4,096 + a body filling the block", 4096, 131072 - 4096, kOpenError},
      {"empty header and body", 0, 0, kOpenError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::RecordingMessageBoxes caseBoxes;
    std::vector<std::uint8_t> bigHeader(c.headerBytes, 0xFF);
    std::vector<std::uint8_t> bigBody(c.bodyBytes, 0xD8);
    EXPECT_FALSE(decoder->DecodeStartFrame(bigBody, bigHeader));
    ASSERT_EQ(caseBoxes.Count(), 1u);
    EXPECT_EQ(caseBoxes.Shown()[0].text, c.message);
  }
}

TEST_F(DecoderTest, RefusesFramesWithoutAStartFrameOrWithBadSettings) {
  Configure(64, 48);
  auto start = Gradient(64, 48);
  MakeStream(*start);
  EXPECT_FALSE(decoder->DecodeNextFrame(startBody, imaging::kFullFrame));

  decoder->m_width = decoder->m_height = 400;
  decoder->m_byteCount = 400 * 400 * 3;  // more than a reference holds
  EXPECT_FALSE(decoder->DecodeStartFrame(startBody, streamHeader));
  decoder->m_width = 64;
  decoder->m_height = 48;
  decoder->m_byteCount = 64 * 48;  // not the picture's byte count
  EXPECT_FALSE(decoder->DecodeStartFrame(startBody, streamHeader));
  EXPECT_EQ(boxes.Count(), 3u);
}

}  // namespace

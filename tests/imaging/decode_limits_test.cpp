// Pictures the decoder must refuse before decoding, and four-component pictures it must show.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "imaging/jpeg.h"
#include "imaging/thumbnail.h"
#include "tests/imaging/test_pictures.h"
#include "tools/ipcam/crafted_jpegs.h"

namespace {

using imaging::Picture;
using ipcam::FourComponents;
using ipcam::GreyCoding;

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The decompression bomb, made once per test program: its encode holds the whole coefficient
// image too.
const std::string& Bomb() {
  static const std::string bomb = ipcam::GreyJpeg(8192, 8192, GreyCoding::kProgressiveArithmetic);
  return bomb;
}

// A value of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
  }
  return -1;
}

// How far `work` raises the resident memory above where it started, at its peak, in MiB: run in
// a child process, whose peak starts at its size when forked.
long PeakGrowthMiB(const std::function<void()>& work) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    const long before = StatusKb("VmRSS");
    work();
    const long growth = (StatusKb("VmHWM") - before) / 1024;
    const ssize_t written = write(pipeFds[1], &growth, sizeof growth);
    _exit(written == sizeof growth ? 0 : 1);
  }
  close(pipeFds[1]);
  long growth = -1;
  if (read(pipeFds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return growth;
}

TEST(DecodeLimits, TheDecompressionBombGivesNoPictureAndAllocatesNothingLarge) {
  const std::string& bomb = Bomb();
  ASSERT_FALSE(bomb.empty());
  EXPECT_LT(bomb.size(), 256u);
  imaging::JpegDecompressor decompressor;
  int width = 0;
  int height = 0;
  ASSERT_TRUE(decompressor.ReadSize(Bytes(bomb), width, height));
  EXPECT_EQ(width, 8192);
  EXPECT_EQ(height, 8192);

  EXPECT_FALSE(imaging::DecodeJpeg(Bytes(bomb)));
  EXPECT_FALSE(imaging::DecodeJpegReduced(Bytes(bomb), 320, 240));
  auto eighth = Picture::Create(1024, 1024);
  EXPECT_FALSE(decompressor.DecompressInto(Bytes(bomb), *eighth));

  const long ours = PeakGrowthMiB([&] {
    imaging::DecodeJpegReduced(Bytes(bomb), 320, 240);
    imaging::DecodeJpeg(Bytes(bomb));
  });
  EXPECT_GE(ours, 0);
  EXPECT_LT(ours, 64);
  // The same measure sees what the picture costs a decoder without limits.
  const long bare = PeakGrowthMiB([&] {
    tjhandle handle = tjInitDecompress();
    std::vector<unsigned char> out(1024 * 1024 * 3);
    tjDecompress2(handle, reinterpret_cast<const unsigned char*>(bomb.data()), bomb.size(), out.data(), 1024, 0,
                  1024, TJPF_BGR, 0);
    tjDestroy(handle);
  });
  EXPECT_GT(bare, 100);
}

struct LimitCase {
  const char* name;
  int width;
  int height;
  GreyCoding coding;
  bool decoded;
};
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class DecodeLimitsAtTheEdge : public ::testing::TestWithParam<LimitCase> {};

// Each picture is decoded at its smallest reduction, so the big ones stay cheap to make sure of.
TEST_P(DecodeLimitsAtTheEdge, DecodesUpToTheLimitAndNothingBeyond) {
  const LimitCase& c = GetParam();
  const std::string jpeg = ipcam::GreyJpeg(c.width, c.height, c.coding);
  ASSERT_FALSE(jpeg.empty());
  const auto picture = imaging::DecodeJpegReduced(Bytes(jpeg), 1, 1);
  EXPECT_EQ(static_cast<bool>(picture), c.decoded);
  if (picture) {
    EXPECT_EQ(picture->Bits()[0], 128);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, DecodeLimitsAtTheEdge,
    ::testing::Values(LimitCase{"Baseline4096x4096", 4096, 4096, GreyCoding::kBaseline, true},
                      LimitCase{"Baseline8192x2048", 8192, 2048, GreyCoding::kBaseline, true},
                      LimitCase{"Baseline4097x4096", 4097, 4096, GreyCoding::kBaseline, false},
                      LimitCase{"Baseline8192x2049", 8192, 2049, GreyCoding::kBaseline, false},
                      LimitCase{"Progressive2048x2048", 2048, 2048, GreyCoding::kProgressiveArithmetic, true},
                      LimitCase{"Progressive4096x1024", 4096, 1024, GreyCoding::kProgressiveArithmetic, true},
                      LimitCase{"Progressive2049x2048", 2049, 2048, GreyCoding::kProgressiveArithmetic, false},
                      LimitCase{"Progressive2048x2049", 2048, 2049, GreyCoding::kProgressiveArithmetic, false}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// Four colours and a grey apart, so a swapped channel, an inverted component or black applied
// the wrong way shows.
std::unique_ptr<Picture> ColourBlocks(int width, int height) {
  auto picture = Picture::Create(width, height);
  const std::uint8_t colours[5][3] = {{30, 40, 220}, {40, 200, 60}, {210, 60, 20}, {20, 200, 230}, {128, 128, 128}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int block = x >= width / 2 ? (y >= height / 2 ? 3 : 1) : (y >= height / 2 ? 2 : 0);
      const int which = (x > width / 3 && x < 2 * width / 3 && y > height / 3 && y < 2 * height / 3) ? 4 : block;
      std::copy_n(colours[which], 3, picture->Bits() + (static_cast<std::size_t>(y) * width + x) * 3);
    }
  }
  return picture;
}

TEST(FourComponentPictures, CmykAndYcckDecodeToTheirColours) {
  const auto original = ColourBlocks(96, 64);
  for (const FourComponents stored : {FourComponents::kCmyk, FourComponents::kYcck}) {
    SCOPED_TRACE(stored == FourComponents::kCmyk ? "CMYK" : "YCCK");
    const std::string jpeg = ipcam::CmykJpeg(*original, stored, 95);
    ASSERT_FALSE(jpeg.empty());
    imaging::JpegDecompressor decompressor;
    imaging::JpegHeader header;
    ASSERT_TRUE(decompressor.ReadHeader(Bytes(jpeg), header));
    EXPECT_TRUE(header.cmyk);

    const auto full = imaging::DecodeJpeg(Bytes(jpeg));
    ASSERT_TRUE(full);
    EXPECT_GT(testpictures::Psnr(*original, *full), 30.0);
    const auto half = imaging::DecodeJpegReduced(Bytes(jpeg), 48, 32);
    ASSERT_TRUE(half);
    ASSERT_EQ(half->Width(), 48);
    EXPECT_GT(testpictures::Psnr(*imaging::Thumbnail(*original, 48, 32), *half), 26.0);
    // The same decompressor goes on with three-component pictures (4:2:0, so the colour edges
    // blur more than in the four-component ones).
    imaging::JpegCompressor compressor;
    const auto plain = compressor.Compress(*original, 95);
    auto into = Picture::Create(96, 64);
    ASSERT_TRUE(decompressor.DecompressInto(plain, *into));
    EXPECT_GT(testpictures::Psnr(*original, *into), 27.0);
  }
}

TEST(FourComponentPictures, ACutCmykPictureIsRefused) {
  const std::string jpeg = ipcam::CmykJpeg(*ColourBlocks(96, 64), FourComponents::kCmyk, 90);
  EXPECT_FALSE(imaging::DecodeJpeg(Bytes(jpeg).first(jpeg.size() / 2)));
  EXPECT_TRUE(imaging::DecodeJpeg(Bytes(jpeg)));
}

}  // namespace

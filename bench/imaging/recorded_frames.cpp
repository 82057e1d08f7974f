#include "bench/imaging/recorded_frames.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "imaging/jpeg_file.h"
#include "imaging/thumbnail.h"

namespace bench {

const std::vector<std::unique_ptr<imaging::Picture>>& RecordedFrames(int count) {
  static std::vector<std::unique_ptr<imaging::Picture>> frames;
  const auto folder = std::filesystem::path(ORVELO_TEST_DATA_DIR) / "vtest";
  while (static_cast<int>(frames.size()) < count) {
    char name[16];
    std::snprintf(name, sizeof name, "%04zu.jpg", frames.size() + 1);
    auto frame = imaging::LoadJpegFile(folder / name);
    if (!frame) break;
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::vector<std::unique_ptr<imaging::Picture>> ScaledFrames(int width, int height, int count) {
  std::vector<std::unique_ptr<imaging::Picture>> scaled;
  const auto& frames = RecordedFrames(count);
  for (int i = 0; i < count && i < static_cast<int>(frames.size()); ++i) {
    scaled.push_back(imaging::Thumbnail(*frames[static_cast<std::size_t>(i)], width, height));
  }
  return scaled;
}

double Psnr(const imaging::Picture& a, const imaging::Picture& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.ByteCount(); ++i) {
    const double d = double(a.Bits()[i]) - double(b.Bits()[i]);
    sum += d * d;
  }
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.ByteCount()) / sum);
}

}  // namespace bench

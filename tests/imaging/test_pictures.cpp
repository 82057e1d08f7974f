#include "tests/imaging/test_pictures.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "imaging/jpeg_file.h"
#include "imaging/thumbnail.h"

namespace testpictures {

std::unique_ptr<imaging::Picture> Uniform(int width, int height, std::uint8_t value) {
  auto picture = imaging::Picture::Create(width, height);
  if (picture) std::memset(picture->Bits(), value, picture->ByteCount());
  return picture;
}

std::unique_ptr<imaging::Picture> Copy(const imaging::Picture& picture) {
  auto copy = imaging::Picture::Create(picture.Width(), picture.Height());
  if (copy) std::memcpy(copy->Bits(), picture.Bits(), picture.ByteCount());
  return copy;
}

std::filesystem::path VtestFolder() {
  return std::filesystem::path(ORVELO_TEST_DATA_DIR) / "vtest";
}

bool HaveVtest() { return std::filesystem::exists(VtestFolder() / "0001.jpg"); }

std::unique_ptr<imaging::Picture> VtestFrame(int number, int width, int height) {
  char name[16];
  std::snprintf(name, sizeof name, "%04d.jpg", number);
  const auto original = imaging::LoadJpegFile(VtestFolder() / name);
  if (!original) return nullptr;
  return imaging::Thumbnail(*original, width, height);
}

double Psnr(const imaging::Picture& a, const imaging::Picture& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.ByteCount(); ++i) {
    const double d = static_cast<double>(a.Bits()[i]) - b.Bits()[i];
    sum += d * d;
  }
  if (sum == 0) return std::numeric_limits<double>::infinity();
  return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.ByteCount())));
}

}  // namespace testpictures

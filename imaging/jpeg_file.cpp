#include "imaging/jpeg_file.h"

#include <fstream>
#include <system_error>
#include <vector>

#include "imaging/jpeg.h"

namespace imaging {

std::unique_ptr<Picture> LoadJpegFile(const std::filesystem::path& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error || size == 0 || size > kMaxJpegFileBytes) return nullptr;
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return nullptr;
  }
  return DecodeJpeg(bytes);
}

}  // namespace imaging

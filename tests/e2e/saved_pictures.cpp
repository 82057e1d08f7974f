#include "tests/e2e/saved_pictures.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace e2e {

std::unique_ptr<imaging::Picture> ReadPpm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0;
  int height = 0;
  int maxval = 0;
  in >> magic >> width >> height >> maxval;
  in.get();
  if (!in || magic != "P6" || maxval != 255) return nullptr;
  auto picture = imaging::Picture::Create(width, height);
  if (!picture) return nullptr;
  in.read(reinterpret_cast<char*>(picture->Bits()), static_cast<std::streamsize>(picture->ByteCount()));
  if (!in) return nullptr;
  std::uint8_t* bytes = picture->Bits();
  for (std::size_t i = 0; i + 2 < picture->ByteCount(); i += 3) std::swap(bytes[i], bytes[i + 2]);
  return picture;
}

}  // namespace e2e

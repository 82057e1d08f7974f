#include "imaging/picture.h"

#include <cstring>
#include <new>

namespace imaging {

std::unique_ptr<Picture> Picture::Create(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
  // Every maker of a picture writes all its pixels, so only the tail is cleared: a camera
  // picture is made for every frame and clearing it first would cost a pass over it.
  std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[bytes + kTailPadding]);
  if (!pixels) return nullptr;
  std::memset(pixels.get() + bytes, 0, kTailPadding);
  return std::unique_ptr<Picture>(new (std::nothrow) Picture(width, height, std::move(pixels)));
}

}  // namespace imaging

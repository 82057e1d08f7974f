#include "capture/no_video_frame.h"

#include <cstring>

#include "imaging/thumbnail.h"
#include "resources/bitmap.h"
#include "resources/resource_ids.h"

namespace {

std::unique_ptr<imaging::Picture> CopyNoVideoBitmap() {
  const auto bitmap = resources::LoadBitmap(resources::IDB_NO_VIDEO);
  if (!bitmap || bitmap->format != resources::PixelFormat::Bgr24) return nullptr;
  auto picture = imaging::Picture::Create(bitmap->width, bitmap->height);
  if (picture) std::memcpy(picture->Bits(), bitmap->pixels.data(), picture->ByteCount());
  return picture;
}

}  // namespace

const imaging::Picture* NoVideoBitmap() { return SharedNoVideoBitmap().get(); }

std::shared_ptr<const imaging::Picture> SharedNoVideoBitmap() {
  static const std::shared_ptr<const imaging::Picture> picture = CopyNoVideoBitmap();
  return picture;
}

std::unique_ptr<imaging::Picture> NoVideoFrame(int width, int height) {
  const imaging::Picture* picture = NoVideoBitmap();
  if (!picture) return nullptr;
  return imaging::Thumbnail(*picture, width, height);
}

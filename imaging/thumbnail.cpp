#include "imaging/thumbnail.h"

#include <cstring>

#include "imaging/area_scaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace imaging {

namespace {

// One scaler of each kind per thread, rebuilt only when the sizes change: a camera asked for the
// same size frame after frame sets it up once.
//
// libswscale serves what the area scaler leaves: enlarging, a reduction in one direction only,
// and reductions by more than its factor. Its full-resolution chroma flags keep colours exact and
// make BGR24 in and out about twice as fast as without them.
class CachedScaler {
 public:
  ~CachedScaler() { sws_freeContext(context_); }

  SwsContext* For(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
    context_ = sws_getCachedContext(context_, srcWidth, srcHeight, AV_PIX_FMT_BGR24, dstWidth,
                                    dstHeight, AV_PIX_FMT_BGR24,
                                    SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP,
                                    nullptr, nullptr, nullptr);
    return context_;
  }

 private:
  SwsContext* context_ = nullptr;
};

}  // namespace

bool ScaleInto(const Picture& source, Picture& target) {
  if (source.Width() == target.Width() && source.Height() == target.Height()) {
    std::memcpy(target.Bits(), source.Bits(), source.ByteCount());
    return true;
  }
  if (AreaScaler::Suits(source.Width(), source.Height(), target.Width(), target.Height())) {
    thread_local AreaScaler area;
    area.Scale(source, target);
    return true;
  }
  thread_local CachedScaler scaler;
  SwsContext* context =
      scaler.For(source.Width(), source.Height(), target.Width(), target.Height());
  if (!context) return false;
  const std::uint8_t* srcPlanes[] = {source.Bits()};
  const int srcStrides[] = {static_cast<int>(source.Stride())};
  std::uint8_t* dstPlanes[] = {target.Bits()};
  const int dstStrides[] = {static_cast<int>(target.Stride())};
  return sws_scale(context, srcPlanes, srcStrides, 0, source.Height(), dstPlanes, dstStrides) ==
         target.Height();
}

std::unique_ptr<Picture> Thumbnail(const Picture& source, int width, int height) {
  auto picture = Picture::Create(width, height);
  if (!picture || !ScaleInto(source, *picture)) return nullptr;
  return picture;
}

}  // namespace imaging

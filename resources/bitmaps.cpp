#include <map>
#include <mutex>

#include "resources/bitmap.h"
#include "resources/drawn_bitmaps.h"
#include "resources/resource_ids.h"

namespace resources {

namespace {

using Provider = std::shared_ptr<const Bitmap> (*)();

template <Bitmap (*Draw)()>
std::shared_ptr<const Bitmap> Drawn() {
  return std::make_shared<const Bitmap>(Draw());
}

template <std::uint32_t Rgb>
Bitmap Lamp() {
  return DrawLamp(Rgb);
}

struct Library {
  std::mutex mutex;
  std::map<int, Provider> providers{
      {IDB_LAMP_GREEN, &Drawn<Lamp<0x2BC24A>>},
      {IDB_LAMP_GREY, &Drawn<Lamp<0x9A9A9A>>},
      {IDB_LAMP_RED, &Drawn<Lamp<0xE0302A>>},
      {IDB_LOGO, &Drawn<DrawLogo>},
      {IDB_NO_VIDEO, &Drawn<DrawNoVideo>},
  };
  std::map<int, std::shared_ptr<const Bitmap>> made;
};

Library& Bitmaps() {
  static Library library;
  return library;
}

}  // namespace

std::shared_ptr<const Bitmap> LoadBitmap(int id) {
  Library& lib = Bitmaps();
  std::lock_guard lock(lib.mutex);
  if (auto it = lib.made.find(id); it != lib.made.end()) return it->second;
  auto provider = lib.providers.find(id);
  if (provider == lib.providers.end()) return nullptr;
  auto bitmap = provider->second();
  lib.made[id] = bitmap;
  return bitmap;
}

std::shared_ptr<const Bitmap> LoadIcon(int id) {
  static const std::shared_ptr<const Bitmap> icon = Drawn<DrawIcon>();
  return id == IDI_MAIN_ICON ? icon : nullptr;
}

}  // namespace resources

#include <gtest/gtest.h>

#include <set>

#include "resources/bitmap.h"
#include "resources/colours.h"
#include "resources/dialog_template.h"
#include "resources/menu_template.h"
#include "resources/resource_ids.h"
#include "resources/string_table.h"
#include "ui/dialog_units.h"

namespace {

using resources::ControlKind;

const resources::ControlTemplate* Find(const resources::DialogTemplate& t, int id) {
  for (const auto& c : t.controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

TEST(Templates, EveryTemplateHasUniqueIdsInsideItsArea) {
  for (const resources::DialogTemplate* t : resources::AllDialogTemplates()) {
    std::set<int> ids;
    for (const auto& c : t->controls) {
      if (c.id != resources::kUnnamedControl) {
        EXPECT_TRUE(ids.insert(c.id).second) << "template " << t->id << " id " << c.id;
      }
      EXPECT_LE(c.rect.x + c.rect.width, t->width) << "template " << t->id << " id " << c.id;
      EXPECT_LE(c.rect.y + c.rect.height, t->height) << "template " << t->id << " id " << c.id;
    }
  }
}

struct Placed {
  int id;
  ControlKind kind;
  resources::Rect rect;
  const char* text;
};

TEST(Templates, MainWindowControlsSitWhereTheLayoutPutsThem) {
  const resources::DialogTemplate* t = resources::FindDialogTemplate(resources::IDD_MAIN_WINDOW);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->caption, "Orvelo Server");
  EXPECT_EQ(t->width, 665);
  EXPECT_EQ(t->height, 372);
  EXPECT_EQ(t->menu, resources::IDR_MAIN_MENU);
  const Placed expected[] = {
      {1301, ControlKind::Picture, {6, 6, 217, 151}, ""},
      {1302, ControlKind::Picture, {228, 6, 217, 151}, ""},
      {1303, ControlKind::Picture, {6, 191, 217, 151}, ""},
      {1304, ControlKind::Picture, {228, 191, 217, 151}, ""},
      {1201, ControlKind::Picture, {9, 165, 11, 10}, ""},
      {1202, ControlKind::Picture, {232, 165, 11, 10}, ""},
      {1203, ControlKind::Picture, {9, 350, 11, 10}, ""},
      {1204, ControlKind::Picture, {232, 350, 11, 10}, ""},
      {1101, ControlKind::CheckBox, {146, 165, 73, 10}, "Enable Recording"},
      {1102, ControlKind::CheckBox, {368, 165, 73, 10}, "Enable Recording"},
      {1103, ControlKind::CheckBox, {146, 350, 73, 10}, "Enable Recording"},
      {1104, ControlKind::CheckBox, {368, 350, 73, 10}, "Enable Recording"},
      {1059, ControlKind::Static, {453, 4, 207, 15}, "  Server status"},
      {1060, ControlKind::Static, {453, 85, 207, 15}, "  DVR Control"},
      {1009, ControlKind::Picture, {461, 25, 11, 10}, ""},
      {1012, ControlKind::Picture, {461, 38, 11, 10}, ""},
      {1008, ControlKind::Picture, {461, 51, 11, 10}, ""},
      {1200, ControlKind::Picture, {517, 25, 11, 10}, ""},
      {1011, ControlKind::Picture, {593, 25, 11, 10}, ""},
      {1051, ControlKind::Trackbar, {457, 107, 199, 18}, ""},
      {1024, ControlKind::PushButton, {461, 132, 37, 19}, "Record"},
      {1029, ControlKind::PushButton, {502, 132, 37, 19}, "Slower"},
      {1028, ControlKind::PushButton, {543, 132, 37, 19}, "Play"},
      {1027, ControlKind::PushButton, {584, 132, 37, 19}, "Faster"},
  };
  for (const Placed& p : expected) {
    const auto* c = Find(*t, p.id);
    ASSERT_NE(c, nullptr) << p.id;
    EXPECT_EQ(c->kind, p.kind) << p.id;
    EXPECT_EQ(c->text, p.text) << p.id;
    EXPECT_EQ(std::tie(c->rect.x, c->rect.y, c->rect.width, c->rect.height),
              std::tie(p.rect.x, p.rect.y, p.rect.width, p.rect.height))
        << p.id;
  }
  EXPECT_EQ(Find(*t, 1301)->image, resources::IDB_NO_VIDEO);
  EXPECT_TRUE(Find(*t, 1301)->style & resources::style::kNotify);
  EXPECT_EQ(Find(*t, 1008)->image, resources::IDB_LAMP_RED);
  EXPECT_EQ(Find(*t, 1009)->image, resources::IDB_LAMP_GREY);
  for (int id : {1051, 1027, 1029}) EXPECT_TRUE(Find(*t, id)->style & resources::style::kDisabled) << id;

  int frames = 0;
  bool logo = false;
  for (const auto& c : t->controls) {
    if (c.kind == ControlKind::Frame) ++frames;
    if (c.kind == ControlKind::Picture && c.image == resources::IDB_LOGO) {
      logo = true;
      EXPECT_EQ(std::tie(c.rect.x, c.rect.y, c.rect.width, c.rect.height),
                std::make_tuple(553, 275, 107, 77));
    }
  }
  EXPECT_EQ(frames, 6);  // four cells and two panels
  EXPECT_TRUE(logo);
}

TEST(Templates, PreviewWindowIsTheSizeOfTheNoVideoPicture) {
  const ui::PixelRect r = ui::ToPixels({6, 6, 217, 151});
  EXPECT_EQ(r.width, 326);
  EXPECT_EQ(r.height, 245);
  EXPECT_EQ(ui::ToPixels({0, 0, 665, 372}).width, 998);
  EXPECT_EQ(ui::ToPixels({0, 0, 665, 372}).height, 605);
}

TEST(Menus, MainMenuResource) {
  const resources::MenuTemplate* m = resources::FindMenuTemplate(resources::IDR_MAIN_MENU);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->items.size(), 5u);
  EXPECT_EQ(m->items[0].text, "Files");
  EXPECT_EQ(m->items[0].popup[1].text, "E&xit");
  EXPECT_EQ(m->items[0].popup[1].id, resources::IDCANCEL);
  const auto& advanced = m->items[1].popup[4];
  EXPECT_EQ(advanced.text, "Advanced");
  EXPECT_EQ(advanced.popup[0].id, 32774);
  EXPECT_EQ(advanced.popup[1].id, 32789);
  EXPECT_TRUE(m->items[3].popup[0].greyed);
  EXPECT_EQ(m->items[3].popup[0].id, 32776);
  EXPECT_EQ(m->items[4].text, "&About");
  EXPECT_EQ(m->items[4].id, 32775);
  EXPECT_EQ(resources::FindMenuTemplate(131), nullptr);
}

TEST(Strings, Table) {
  EXPECT_EQ(resources::LoadString(103), "Windows sockets initialization failed.");
  EXPECT_EQ(resources::LoadString(999), "");
}

std::array<int, 3> PixelRgb(const resources::Bitmap& b, int x, int y) {
  const auto* p = &b.pixels[(static_cast<std::size_t>(y) * b.width + x) * b.BytesPerPixel()];
  return {p[2], p[1], p[0]};
}

// Each lamp is 16 x 16 on the steel blue, with its own colour dominating the centre.
TEST(Bitmaps, LampsAreRoundAndColouredOnSteelBlue) {
  struct Lamp {
    int id;
    int dominant;  // 0 red, 1 green, -1 none (grey)
  };
  for (const Lamp lamp : {Lamp{139, 1}, Lamp{140, -1}, Lamp{141, 0}}) {
    auto b = resources::LoadBitmap(lamp.id);
    ASSERT_NE(b, nullptr) << lamp.id;
    EXPECT_EQ(b->width, 16);
    EXPECT_EQ(b->height, 16);
    EXPECT_EQ(b->pixels.size(), 16u * 16 * 3);
    EXPECT_EQ(PixelRgb(*b, 0, 0), (std::array<int, 3>{98, 134, 165})) << lamp.id;
    const auto c = PixelRgb(*b, 9, 9);
    if (lamp.dominant < 0) {
      EXPECT_LT(std::abs(c[0] - c[1]) + std::abs(c[1] - c[2]), 12) << lamp.id;
    } else {
      for (int k = 0; k < 3; ++k) {
        if (k != lamp.dominant) {
          EXPECT_GT(c[lamp.dominant], c[k] + 60) << lamp.id;
        }
      }
    }
  }
  EXPECT_EQ(resources::LoadBitmap(139), resources::LoadBitmap(139));  // drawn once
}

TEST(Bitmaps, LogoIconAndRegisteredBitmaps) {
  auto logo = resources::LoadBitmap(resources::IDB_LOGO);
  ASSERT_NE(logo, nullptr);
  const ui::PixelRect area = ui::ToPixels({553, 275, 107, 77});
  EXPECT_EQ(logo->width, area.width);
  EXPECT_EQ(logo->height, area.height);
  auto icon = resources::LoadIcon(resources::IDI_MAIN_ICON);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->format, resources::PixelFormat::Bgra32);
  EXPECT_EQ(icon->pixels[3], 0);  // transparent corner
  EXPECT_EQ(icon->pixels[(16 * 32 + 16) * 4 + 3], 255);

  auto noVideo = resources::LoadBitmap(resources::IDB_NO_VIDEO);
  ASSERT_NE(noVideo, nullptr);
  EXPECT_EQ(noVideo->width, 326);
  EXPECT_EQ(noVideo->height, 245);
}

}  // namespace

#include "web/viewer_commands.h"

#include <gtest/gtest.h>

namespace {

using web::ViewerCommand;
using web::ViewerCommandKind;

struct GoodCase {
  const char* text;
  ViewerCommandKind kind;
  int camera;
  // Stream only: the phone's parameter bytes.
  wire::StreamParams params;
};

constexpr wire::StreamParams kDefaults{40, 30, 20, 80, 4, 0};

class GoodCommands : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodCommands, AreRead) {
  const GoodCase& c = GetParam();
  ViewerCommand command;
  std::string error;
  ASSERT_TRUE(web::ParseViewerCommand(c.text, command, error)) << error;
  EXPECT_EQ(command.kind, c.kind);
  EXPECT_EQ(command.camera, c.camera);
  if (c.kind != ViewerCommandKind::Stream) return;
  const wire::StreamParams& p = command.params;
  EXPECT_EQ(p.widthCode, c.params.widthCode);
  EXPECT_EQ(p.heightCode, c.params.heightCode);
  EXPECT_EQ(p.thresholdPercent, c.params.thresholdPercent);
  EXPECT_EQ(p.qualityPercent, c.params.qualityPercent);
  EXPECT_EQ(p.quantStep, c.params.quantStep);
  EXPECT_EQ(p.cameraMask, c.params.cameraMask);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GoodCommands,
    ::testing::Values(
        GoodCase{R"({"cmd":"stream"})", ViewerCommandKind::Stream, -1, kDefaults},
        GoodCase{R"({"cmd":"stream","camera":2,"width":176,"height":144,"quality":50,"threshold":10,"step":2})",
                 ViewerCommandKind::Stream, 2, {22, 18, 10, 50, 2, 0}},
        // Not a multiple of eight but under 256: the size codes count pixels.
        GoodCase{R"({"cmd":"stream","width":100,"height":60})", ViewerCommandKind::Stream, -1, {100, 60, 20, 80, 4, 0}},
        GoodCase{R"({"cmd":"stream","cameras":[0,2,5],"width":352,"height":288})", ViewerCommandKind::Stream, -1,
                 {44, 36, 20, 80, 4, 0b100101}},
        GoodCase{R"({"cmd":"stream","cameras":[1,1]})", ViewerCommandKind::Stream, -1, {40, 30, 20, 80, 4, 0b10}},
        GoodCase{R"({"cmd":"stream","quality":255,"threshold":0,"step":255})", ViewerCommandKind::Stream, -1,
                 {40, 30, 0, 255, 255, 0}},
        GoodCase{R"({"cmd":"camera","camera":5})", ViewerCommandKind::Camera, 5, {}},
        GoodCase{R"({"cmd":"next"})", ViewerCommandKind::Next, -1, {}},
        GoodCase{R"( {"cmd" : "prev", "extra": [1, 2]} )", ViewerCommandKind::Prev, -1, {}},
        GoodCase{R"({"cmd":"record","camera":0})", ViewerCommandKind::Record, 0, {}},
        GoodCase{R"({"cmd":"stoprecord","camera":3})", ViewerCommandKind::StopRecord, 3, {}},
        GoodCase{R"({"cmd":"standby"})", ViewerCommandKind::Standby, -1, {}},
        GoodCase{R"({"cmd":"wake"})", ViewerCommandKind::Wake, -1, {}}),
    [](const ::testing::TestParamInfo<GoodCase>& info) { return "Good" + std::to_string(info.index); });

struct BadCase {
  std::string text;
  const char* error;
};

class BadCommands : public ::testing::TestWithParam<BadCase> {};

// Each bad message is refused with a text that says why.
TEST_P(BadCommands, AreRefusedWithAReason) {
  ViewerCommand command;
  std::string error;
  EXPECT_FALSE(web::ParseViewerCommand(GetParam().text, command, error));
  EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadCommands,
    ::testing::Values(
        BadCase{"", "A command is a JSON object."},
        BadCase{"next", "A command is a JSON object."},
        BadCase{R"(["next"])", "A command is a JSON object."},
        BadCase{R"({"cmd":"next")", "A command is a JSON object."},
        BadCase{"{\"cmd\":\"n\xFF\"}", "A command is a JSON object."},
        BadCase{"{}", "A command needs a \"cmd\" text."},
        BadCase{R"({"cmd":7})", "A command needs a \"cmd\" text."},
        BadCase{R"({"cmd":"NEXT"})", "Unknown command \"NEXT\"."},
        BadCase{R"({"cmd":"jump"})", "Unknown command \"jump\"."},
        BadCase{R"({"cmd":"camera"})", "\"camera\" is missing."},
        BadCase{R"({"cmd":"camera","camera":6})", "\"camera\" must be from 0 to 5."},
        BadCase{R"({"cmd":"record","camera":-1})", "\"camera\" must be from 0 to 5."},
        BadCase{R"({"cmd":"stoprecord","camera":"1"})", "\"camera\" must be an integer."},
        BadCase{R"({"cmd":"camera","camera":1.5})", "\"camera\" must be an integer."},
        BadCase{R"({"cmd":"stream","width":330,"height":240})", "The picture size 330x240 cannot be streamed."},
        BadCase{R"({"cmd":"stream","width":90,"height":60})", "The picture size 90x60 cannot be streamed."},
        BadCase{R"({"cmd":"stream","width":0})", "\"width\" must be from 1 to 4096."},
        BadCase{R"({"cmd":"stream","quality":0})", "\"quality\" must be from 1 to 255."},
        BadCase{R"({"cmd":"stream","step":0})", "\"step\" must be from 1 to 255."},
        BadCase{R"({"cmd":"stream","threshold":256})", "\"threshold\" must be from 0 to 255."},
        BadCase{R"({"cmd":"stream","camera":0,"cameras":[1]})", "Give \"camera\" or \"cameras\", not both."},
        BadCase{R"({"cmd":"stream","cameras":[]})", "\"cameras\" must be a list of camera numbers."},
        BadCase{R"({"cmd":"stream","cameras":3})", "\"cameras\" must be a list of camera numbers."},
        BadCase{R"({"cmd":"stream","cameras":[0,6]})", "\"cameras\" must hold camera numbers from 0 to 5."},
        BadCase{R"({"cmd":"stream","cameras":[0,"1"]})", "\"cameras\" must hold camera numbers from 0 to 5."},
        BadCase{"{\"cmd\":\"next\",\"pad\":\"" + std::string(1100, 'x') + "\"}", "The command is too long."}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return "Bad" + std::to_string(info.index); });

TEST(PictureSizeCodes, AreThePhonesCodes) {
  struct Case {
    int width, height;
    bool ok;
    std::uint8_t w, h;
  };
  const Case cases[] = {
      {320, 240, true, 40, 30}, {176, 144, true, 22, 18}, {352, 288, true, 44, 36}, {100, 60, true, 100, 60},
      {760, 480, true, 95, 60}, {768, 576, false, 0, 0},  {96, 1, true, 96, 1},     {8, 8, true, 1, 1},
      {255, 255, true, 255, 255}, {256, 248, true, 32, 31}, {256, 250, false, 0, 0}, {90, 60, false, 0, 0},
  };
  for (const Case& c : cases) {
    std::uint8_t w = 0;
    std::uint8_t h = 0;
    const bool ok = web::EncodePictureSize(c.width, c.height, w, h);
    EXPECT_EQ(ok, c.ok) << c.width << "x" << c.height;
    if (!ok || !c.ok) continue;
    EXPECT_EQ(wire::DecodePictureSize(w, h).width, c.width) << c.width << "x" << c.height;
    EXPECT_EQ(wire::DecodePictureSize(w, h).height, c.height) << c.width << "x" << c.height;
  }
}

}  // namespace

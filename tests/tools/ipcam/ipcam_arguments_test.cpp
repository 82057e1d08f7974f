#include "tools/ipcam/ipcam_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ipcam::Fault;
using ipcam::ParseIpCamArguments;
using Args = std::vector<std::string>;

TEST(IpCamArguments, NothingGivenServesTheTestSceneOnLoopback) {
  const auto parsed = ParseIpCamArguments({});
  ASSERT_EQ(parsed.error, "");
  EXPECT_FALSE(parsed.help);
  const ipcam::IpCamOptions& o = parsed.options;
  EXPECT_EQ(o.address, 0x7F000001u);
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.loginPath, "/login.cgi");
  EXPECT_EQ(o.picturePath, "/showimg_pda.cgi");
  EXPECT_TRUE(o.folder.empty());
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);
  EXPECT_EQ(o.fault, Fault::kNone);
  EXPECT_FALSE(o.hold);
  EXPECT_FALSE(o.requireLogin);
  EXPECT_FALSE(o.user);
  EXPECT_FALSE(o.downAfter);
}

TEST(IpCamArguments, TakesEveryOption) {
  const auto parsed = ParseIpCamArguments(
      {"--address", "127.0.0.9", "--port=8081", "--folder", "/tmp/pics", "--fps", "0",
       "--login-path", "/cgi/login", "--picture-path", "/cgi/snap.jpg", "--user", "admin",
       "--password", "", "--require-login", "--huge", "200000", "--down-after", "3"});
  ASSERT_EQ(parsed.error, "");
  const ipcam::IpCamOptions& o = parsed.options;
  EXPECT_EQ(o.address, 0x7F000009u);
  EXPECT_EQ(o.port, 8081);
  EXPECT_EQ(o.folder, "/tmp/pics");
  EXPECT_EQ(o.fps, 0u);
  EXPECT_EQ(o.loginPath, "/cgi/login");
  EXPECT_EQ(o.picturePath, "/cgi/snap.jpg");
  EXPECT_EQ(o.user, "admin");
  EXPECT_EQ(o.password, "");
  EXPECT_TRUE(o.requireLogin);
  EXPECT_EQ(o.fault, Fault::kHuge);
  EXPECT_EQ(o.hugeBytes, 200000u);
  EXPECT_EQ(o.downAfter, 3u);
}

TEST(IpCamArguments, EachFaultSwitchChoosesItsFault) {
  const struct Case {
    Args args;
    Fault fault;
  } cases[] = {
      {{"--slow"}, Fault::kSlow},        {{"--huge", "1"}, Fault::kHuge},
      {{"--endless"}, Fault::kEndless},  {{"--not-jpeg"}, Fault::kNotJpeg},
      {{"--status", "500"}, Fault::kStatus}, {{"--bomb"}, Fault::kBomb},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseIpCamArguments(c.args);
    EXPECT_EQ(parsed.error, "") << c.args[0];
    EXPECT_EQ(parsed.options.fault, c.fault) << c.args[0];
  }
  EXPECT_EQ(ParseIpCamArguments({"--status", "503"}).options.status, 503);
  const auto scene = ParseIpCamArguments({"--size", "320x240", "--quality", "95"});
  EXPECT_EQ(scene.options.width, 320);
  EXPECT_EQ(scene.options.height, 240);
  EXPECT_EQ(scene.options.quality, 95);
  EXPECT_TRUE(ParseIpCamArguments({"--slow", "--help"}).help);
  EXPECT_TRUE(ParseIpCamArguments({"--hold"}).options.hold);
}

TEST(IpCamArguments, TakesTheFloodsRedirectsAndCmykBesideAFault) {
  const auto parsed = ParseIpCamArguments({"--redirects", "6", "--cookies", "50", "--cookie-bytes", "4000",
                                           "--header-bytes", "40000", "--cmyk", "--not-jpeg"});
  ASSERT_EQ(parsed.error, "");
  const ipcam::IpCamOptions& o = parsed.options;
  EXPECT_EQ(o.redirects, 6u);
  EXPECT_EQ(o.floodCookies, 50u);
  EXPECT_EQ(o.cookieBytes, 4000u);
  EXPECT_EQ(o.headerBytes, 40000u);
  EXPECT_TRUE(o.cmyk);
  EXPECT_EQ(o.fault, Fault::kNotJpeg);
  const ipcam::IpCamOptions plain = ParseIpCamArguments({}).options;
  EXPECT_EQ(plain.redirects, 0u);
  EXPECT_EQ(plain.floodCookies, 0u);
  EXPECT_EQ(plain.cookieBytes, 16u);
  EXPECT_EQ(plain.headerBytes, 0u);
  EXPECT_FALSE(plain.cmyk);
}

TEST(IpCamArguments, RefusesBadArgumentsSayingWhy) {
  const struct Case {
    Args args;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"pictures"}, "unexpected argument pictures"},
      {{"--port"}, "--port needs a value"},
      {{"--slow=yes"}, "--slow takes no value"},
      {{"--port", "1", "--port", "2"}, "--port is given twice"},
      {{"--port", "65536"}, "--port: \"65536\" is not a port (0 to 65535)"},
      {{"--address", "localhost"}, "--address: \"localhost\" is not an IPv4 address"},
      {{"--picture-path", "snap.jpg"}, "--picture-path: \"snap.jpg\" is not a path starting with /"},
      {{"--login-path", "/x", "--picture-path", "/x"}, "--login-path and --picture-path are the same path"},
      {{"--user", "admin"}, "--user and --password go together"},
      {{"--folder", "/tmp", "--size", "320x240"},
       "--size and --quality shape the test scene; a --folder is served as it is"},
      {{"--size", "320"}, "--size: \"320\" is not a size WxH (16 to 4096 each)"},
      {{"--size", "8x8"}, "--size: \"8x8\" is not a size WxH (16 to 4096 each)"},
      {{"--quality", "0"}, "--quality: \"0\" is not a quality (1 to 100)"},
      {{"--fps", "-1"}, "--fps: \"-1\" is not a frame rate (0 to 1000)"},
      {{"--fps", "5", "--hold"}, "--fps and --hold cannot be given together"},
      {{"--slow", "--endless"}, "--slow and --endless cannot be given together"},
      {{"--not-jpeg", "--status", "500"}, "--not-jpeg and --status cannot be given together"},
      {{"--huge", "0"}, "--huge: \"0\" is not a byte count (1 to 2^40)"},
      {{"--status", "99"}, "--status: \"99\" is not a status code (200 to 599)"},
      {{"--status", "600"}, "--status: \"600\" is not a status code (200 to 599)"},
      {{"--down-after", "0"}, "--down-after: \"0\" is not a count of pictures (1 or more)"},
      {{"--bomb", "--slow"}, "--slow and --bomb cannot be given together"},
      {{"--redirects", "21"}, "--redirects: \"21\" is not a count of redirects (0 to 20)"},
      {{"--cookies", "0"}, "--cookies: \"0\" is not a count of cookies (1 to 1000)"},
      {{"--cookie-bytes", "10"}, "--cookie-bytes needs --cookies"},
      {{"--cookies", "5", "--cookie-bytes", "8193"}, "--cookie-bytes: \"8193\" is not a byte count (1 to 8192)"},
      {{"--header-bytes", "0"}, "--header-bytes: \"0\" is not a byte count (1 to 2^20)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseIpCamArguments(c.args).error, c.error);
  }
}

}  // namespace

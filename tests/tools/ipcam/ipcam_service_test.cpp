#include "tools/ipcam/ipcam_service.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>

#include <httplib.h>

#include <set>

#include "imaging/jpeg.h"
#include "platform/http.h"
#include "tools/ipcam/picture_source.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/wait_until.h"
#include "tests/tools/ipcam/running_camera.h"

namespace {

using ipcam::Fault;
using ipcam::IpCamOptions;
using ipcamtest::RunningCamera;
using platform::HttpClient;
using platform::HttpError;
using platform::HttpResult;

constexpr platform::HttpLimits kLimits{.connectTimeoutMs = 2000, .totalTimeoutMs = 5000,
                                       .maxBodyBytes = 1 << 20};
const std::string kLogin = "/login.cgi?$login_un=admin&$login_pw=secret&pda=1";
const std::string kPicture = "/showimg_pda.cgi?cam=1";

std::string JpegOf(int width, int height, std::uint8_t value) {
  imaging::JpegCompressor compressor;
  const auto picture = testpictures::Uniform(width, height, value);
  const auto bytes = compressor.Compress(*picture, 80);
  return std::string(bytes.begin(), bytes.end());
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A folder of files for one test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvelo-ipcam-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

IpCamOptions EveryRequestTheNextPicture() {
  IpCamOptions options;
  options.fps = 0;
  return options;
}

TEST(IpCamService, ServesAFoldersPicturesInNameOrderLooping) {
  TempFolder folder;
  folder.Write("b.jpg", JpegOf(32, 32, 20));
  folder.Write("a.jpg", JpegOf(32, 32, 10));
  folder.Write("c.JPEG", JpegOf(32, 32, 30));
  folder.Write("notes.txt", "not a picture");
  IpCamOptions options = EveryRequestTheNextPicture();
  options.folder = folder.Path();
  RunningCamera camera(options);
  ASSERT_EQ(camera.Start(), "");
  HttpClient client("test");
  for (const char* expected : {"a.jpg", "b.jpg", "c.JPEG", "a.jpg"}) {
    const HttpResult r = client.Get(camera.Url(kPicture), kLimits);
    ASSERT_EQ(r.status, 200);
    std::ifstream in(folder.Path() / expected, std::ios::binary);
    EXPECT_EQ(r.body, std::string(std::istreambuf_iterator<char>(in), {})) << expected;
  }
  EXPECT_TRUE(camera.WaitForEvents("GET /showimg_pda.cgi?cam=1 200 picture a.jpg no-session from 127.0.0.1:", 2));
  EXPECT_EQ(camera.Lines().front(), "listening " + camera.service.Endpoint());
}

TEST(IpCamService, AHeldPictureStaysUntilTheCameraIsToldToMoveOn) {
  TempFolder folder;
  folder.Write("a.jpg", JpegOf(32, 32, 10));
  folder.Write("b.jpg", JpegOf(32, 32, 20));
  IpCamOptions options;
  options.folder = folder.Path();
  options.hold = true;
  RunningCamera camera(options);
  ASSERT_EQ(camera.Start(), "");
  HttpClient client("test");
  const auto served = [&] {
    const HttpResult r = client.Get(camera.Url(kPicture), kLimits);
    return r.status == 200 ? r.body : std::string();
  };
  const std::string a = JpegOf(32, 32, 10);
  const std::string b = JpegOf(32, 32, 20);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(served(), a) << i;
  camera.service.NextPicture();
  EXPECT_TRUE(camera.WaitForEvents("holding picture b.jpg"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(served(), b) << i;
  camera.service.NextPicture();
  EXPECT_EQ(served(), a);
}

TEST(IpCamService, RefusesAFolderWithoutPictures) {
  TempFolder folder;
  folder.Write("notes.txt", "not a picture");
  IpCamOptions options;
  options.folder = folder.Path();
  RunningCamera camera(options);
  EXPECT_EQ(camera.Start(), "no .jpg or .jpeg files in " + folder.Path().string());
  options.folder = folder.Path() / "missing";
  RunningCamera missing(options);
  EXPECT_EQ(missing.Start().rfind("cannot list " + options.folder.string() + ": ", 0), 0u);
}

TEST(IpCamService, TheTestSceneMovesFromPictureToPicture) {
  IpCamOptions options = EveryRequestTheNextPicture();
  options.width = 320;
  options.height = 240;
  RunningCamera camera(options);
  ASSERT_EQ(camera.Start(), "");
  HttpClient client("test");
  const HttpResult first = client.Get(camera.Url(kPicture), kLimits);
  const HttpResult second = client.Get(camera.Url(kPicture), kLimits);
  const auto a = imaging::DecodeJpeg(Bytes(first.body));
  const auto b = imaging::DecodeJpeg(Bytes(second.body));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Width(), 320);
  EXPECT_EQ(a->Height(), 240);
  EXPECT_LT(testpictures::Psnr(*a, *b), 40.0);
}

TEST(IpCamService, ALoginSetsTheCookieThatRequireLoginAsksFor) {
  IpCamOptions options;
  options.requireLogin = true;
  options.user = "admin";
  options.password = "secret";
  RunningCamera camera(options);
  ASSERT_EQ(camera.Start(), "");
  HttpClient client("test");
  EXPECT_EQ(client.Get(camera.Url(kPicture), kLimits).status, 403);
  EXPECT_EQ(client.Get(camera.Url("/login.cgi?$login_un=admin&$login_pw=wrong&pda=1"), kLimits).status, 403);
  EXPECT_EQ(client.Get(camera.Url(kPicture), kLimits).status, 403);
  EXPECT_EQ(camera.service.Logins(), 0u);

  EXPECT_EQ(client.Get(camera.Url(kLogin), kLimits).status, 200);
  const HttpResult picture = client.Get(camera.Url(kPicture), kLimits);
  EXPECT_EQ(picture.status, 200);
  EXPECT_TRUE(imaging::DecodeJpeg(Bytes(picture.body)));
  EXPECT_EQ(camera.service.Logins(), 1u);
  // Another client has no session of its own.
  HttpClient stranger("test");
  EXPECT_EQ(stranger.Get(camera.Url(kPicture), kLimits).status, 403);
  // A line is reported once its reply is out, so it may come after the client has the reply.
  EXPECT_TRUE(camera.WaitForEvents("GET /login.cgi 200 login from"));
  EXPECT_TRUE(camera.WaitForEvents("GET /showimg_pda.cgi?cam=1 403 no-session", 3));
  EXPECT_TRUE(camera.WaitForEvents("GET /showimg_pda.cgi?cam=1 200 picture", 1));
  // The password never reaches the request lines.
  for (const std::string& line : camera.Lines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST(IpCamService, EachFaultSpoilsThePictureReplyAndTheCameraGoesOnServing) {
  const std::string sample = JpegOf(64, 48, 100);
  TempFolder folder;
  folder.Write("0001.jpg", sample);
  const platform::HttpLimits tight{.connectTimeoutMs = 2000, .totalTimeoutMs = 500, .maxBodyBytes = 131072};
  const struct Case {
    const char* name;
    Fault fault;
    HttpError error;
    int status;
  } cases[] = {
      {"huge", Fault::kHuge, HttpError::kBodyTooLarge, 200},
      {"endless", Fault::kEndless, HttpError::kBodyTooLarge, 200},
      {"not-jpeg", Fault::kNotJpeg, HttpError::kNone, 200},
      {"status", Fault::kStatus, HttpError::kNone, 500},
      {"slow", Fault::kSlow, HttpError::kTimeout, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IpCamOptions options;
    options.folder = folder.Path();
    options.fault = c.fault;
    options.hugeBytes = 300000;
    options.status = 500;
    RunningCamera camera(options);
    ASSERT_EQ(camera.Start(), "");
    HttpClient client("test");
    const HttpResult r = client.Get(camera.Url(kPicture), tight);
    EXPECT_EQ(r.error, c.error) << r.detail;
    EXPECT_EQ(r.status, c.status);
    EXPECT_FALSE(r.Ok() && imaging::DecodeJpeg(Bytes(r.body)));
    if (c.fault == Fault::kHuge || c.fault == Fault::kEndless) {
      EXPECT_EQ(r.body.substr(0, sample.size()), sample);
    }
    EXPECT_EQ(client.Get(camera.Url(kLogin), kLimits).status, 200);
  }
}

TEST(IpCamService, SendsEveryRequestThroughItsRedirectsFirst) {
  IpCamOptions options;
  options.requireLogin = true;
  options.redirects = 3;
  RunningCamera camera(options);
  ASSERT_EQ(camera.Start(), "");
  HttpClient client("test");
  ASSERT_EQ(client.Get(camera.Url(kLogin), kLimits).status, 200);
  const HttpResult picture = client.Get(camera.Url(kPicture), kLimits);
  ASSERT_EQ(picture.error, HttpError::kNone) << picture.detail;
  EXPECT_TRUE(imaging::DecodeJpeg(Bytes(picture.body)));
  EXPECT_TRUE(camera.WaitForEvents("GET /showimg_pda.cgi?cam=1&orvelo-hop=3 200 picture scene#", 1));
  EXPECT_EQ(camera.Count("GET /showimg_pda.cgi?cam=1 302"), 1u);
  EXPECT_EQ(camera.Count("GET /showimg_pda.cgi?cam=1&orvelo-hop=2 302"), 1u);
  EXPECT_EQ(camera.Count("GET /login.cgi 302"), 3u);
  options.redirects = 6;
  RunningCamera further(options);
  ASSERT_EQ(further.Start(), "");
  // Made after the camera, so its idle connection is gone before the camera stops.
  HttpClient another("test");
  EXPECT_EQ(another.Get(further.Url(kPicture), kLimits).error, HttpError::kRedirect);
}

TEST(IpCamService, FloodsEveryPictureReplyWithNewCookiesAndHeaderLines) {
  IpCamOptions options;
  options.floodCookies = 3;
  options.cookieBytes = 10;
  options.headerBytes = 2500;
  RunningCamera camera(options);
  ASSERT_EQ(camera.Start(), "");
  httplib::Client raw("127.0.0.1", camera.service.Port());
  std::set<std::string> names;
  for (int reply = 0; reply < 2; ++reply) {
    const auto r = raw.Get(kPicture);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->get_header_value_count("Set-Cookie"), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string cookie = r->get_header_value("Set-Cookie", i);
      names.insert(cookie.substr(0, cookie.find('=')));
      EXPECT_NE(cookie.find("=cccccccccc;"), std::string::npos) << cookie;
    }
    std::size_t flood = 0;
    for (const auto& [name, value] : r->headers) {
      if (name.rfind("X-Flood-", 0) == 0) flood += value.size();
    }
    EXPECT_EQ(flood, 2500u);
    EXPECT_TRUE(imaging::DecodeJpeg(Bytes(r->body)));
  }
  EXPECT_EQ(names.size(), 6u);
}

TEST(IpCamService, ServesTheDecompressionBombAndCmykPictures) {
  IpCamOptions bombing;
  bombing.fault = Fault::kBomb;
  RunningCamera bomb(bombing);
  ASSERT_EQ(bomb.Start(), "");
  HttpClient client("test");
  const HttpResult r = client.Get(bomb.Url(kPicture), kLimits);
  ASSERT_EQ(r.error, HttpError::kNone) << r.detail;
  EXPECT_EQ(r.body.size(), 206u);
  imaging::JpegDecompressor decompressor;
  imaging::JpegHeader header;
  ASSERT_TRUE(decompressor.ReadHeader(Bytes(r.body), header));
  EXPECT_EQ(header.width, 8192);
  EXPECT_TRUE(header.progressive);
  EXPECT_TRUE(bomb.WaitForEvents("GET /showimg_pda.cgi?cam=1 200 picture bomb"));

  IpCamOptions cmyk = EveryRequestTheNextPicture();
  cmyk.cmyk = true;
  cmyk.width = 160;
  cmyk.height = 120;
  RunningCamera four(cmyk);
  ASSERT_EQ(four.Start(), "");
  HttpClient another("test");
  const HttpResult picture = another.Get(four.Url(kPicture), kLimits);
  ASSERT_TRUE(decompressor.ReadHeader(Bytes(picture.body), header));
  EXPECT_TRUE(header.cmyk);
  auto scene = imaging::Picture::Create(160, 120);
  ipcam::DrawTestScene(*scene, 0);
  const auto decoded = imaging::DecodeJpeg(Bytes(picture.body));
  ASSERT_TRUE(decoded);
  EXPECT_GT(testpictures::Psnr(*scene, *decoded), 30.0);
}

TEST(IpCamService, AHugeReplyHasExactlyTheAskedLength) {
  const std::string sample = JpegOf(64, 48, 100);
  TempFolder folder;
  folder.Write("0001.jpg", sample);
  IpCamOptions options;
  options.folder = folder.Path();
  options.fault = Fault::kHuge;
  options.hugeBytes = 200001;
  RunningCamera camera(options);
  ASSERT_EQ(camera.Start(), "");
  HttpClient client("test");
  const HttpResult r = client.Get(camera.Url(kPicture), kLimits);
  ASSERT_EQ(r.error, HttpError::kNone) << r.detail;
  EXPECT_EQ(r.body.size(), 200001u);
  EXPECT_EQ(r.body.substr(0, sample.size()), sample);
  // libjpeg stops at the picture's end: the padding hides it from nobody but a size check.
  EXPECT_TRUE(imaging::DecodeJpeg(Bytes(r.body)));
}

TEST(IpCamService, GoesDownAfterItsPicturesAndRefusesConnections) {
  IpCamOptions options = EveryRequestTheNextPicture();
  options.downAfter = 2;
  std::atomic<int> downs{0};
  std::mutex mutex;
  std::vector<std::string> lines;
  ipcam::IpCamService camera(
      options,
      [&](const std::string& line) {
        const std::lock_guard lock(mutex);
        lines.push_back(line);
      },
      [&] { ++downs; });
  ASSERT_EQ(camera.Start(), "");
  const std::string url = "http://" + camera.Endpoint() + kPicture;
  HttpClient client("test");
  EXPECT_EQ(client.Get(url, kLimits).status, 200);
  EXPECT_EQ(client.Get(url, kLimits).status, 200);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return downs.load() == 1; }));
  EXPECT_TRUE(camera.Down());
  EXPECT_EQ(client.Get(url, kLimits).error, HttpError::kConnect);
  EXPECT_EQ(camera.PicturesServed(), 2u);
  camera.Stop();
  EXPECT_EQ(downs.load(), 1);
  const std::lock_guard lock(mutex);
  EXPECT_EQ(lines.back(), "down after 2 pictures");
}

TEST(IpCamService, StopEndsRepliesThatWouldNeverEnd) {
  for (const Fault fault : {Fault::kSlow, Fault::kEndless}) {
    IpCamOptions options;
    options.fault = fault;
    RunningCamera camera(options);
    ASSERT_EQ(camera.Start(), "");
    HttpClient client("test");
    std::atomic<bool> done{false};
    HttpResult result;
    std::thread reader([&] {
      result = client.Get(camera.Url(kPicture),
                          {.connectTimeoutMs = 60000, .totalTimeoutMs = 60000, .maxBodyBytes = SIZE_MAX});
      done = true;
    });
    // Once the camera has taken the request, its reply is on its way and never ends.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return camera.service.PictureRequests() == 1; }));
    camera.service.Stop();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return done.load(); }));
    reader.join();
    EXPECT_FALSE(result.Ok());
  }
}

}  // namespace

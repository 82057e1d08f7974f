// The web viewer of the real `orvelo-server --headless` (the program the service runs) in headless
// Chromium, all in a network namespace of the test's own, with two orvelo-ipcam cameras showing
// different recorded scenes: the log-in and what it guards, each camera on the page's canvas as
// orvelo-phone decodes it, recording and the lamp, standby ended by motion, and the page coming
// back by itself after the server restarts. A screenshot of each step lands in screenshots/ of
// this test's build folder.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dvr/day_file_reader.h"
#include "platform/paths.h"
#include "tests/e2e/browser_session.h"
#include "tests/e2e/network_cameras.h"
#include "tests/e2e/phone_run.h"
#include "tests/e2e/private_network.h"
#include "tests/e2e/saved_pictures.h"
#include "tests/e2e/server_under_test.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/wait_until.h"
#include "tests/web/web_client.h"
#include "web/certificates.h"

namespace {

const std::string kPhone = "123456789012345";
const std::string kPassword = "e2e-secret";
constexpr std::uint16_t kWebPort = 8443;
constexpr double kMinPsnr = 25.0;
// Chromium's JPEG decoder and libjpeg-turbo differ a little, no more.
constexpr double kMinPsnrAgainstThePhone = 35.0;
// The browser's own address, and a second one for the wrong passwords, whose slow-down must not
// reach the first.
const std::string kAddress = "127.0.0.1";
const std::string kOtherAddress = "127.0.0.2";
constexpr int kWaitMs = 30000;
// The page is back this soon after the server listens again.
constexpr int kReconnectMs = 5000;

const std::string kMainCanvas = "#main-tile canvas";

std::string Url(const std::string& address, const std::string& path) {
  return "https://" + address + ":" + std::to_string(kWebPort) + path;
}

std::string GridCanvas(int camera) {
  return "#views.grid > .tile[data-camera=\"" + std::to_string(camera) + "\"] canvas";
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the cameras show: camera 0 a recorded street frame throughout; camera 1 its negative,
// until it is moved on to the street itself (the motion that ends standby). Other recorded
// frames make JPEGs larger than a network camera's picture may be.
enum class Scene { kStreet, kNegative };
constexpr int kStreetFrame = 1;

std::unique_ptr<imaging::Picture> SceneAt(Scene scene, int width, int height) {
  auto frame = testpictures::VtestFrame(kStreetFrame, width, height);
  return scene == Scene::kNegative ? e2e::Negative(*frame) : std::move(frame);
}

class WebViewerInTheBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_VTEST();
    std::string why;
    if (!e2e::EnterPrivateNetwork(why)) GTEST_SKIP() << why;
    ASSERT_TRUE(e2e::AddLoopbackAddress(kOtherAddress, why)) << why;
    // The headless program's environment is the test's own: no display in it.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) ::unsetenv(variable);
    const auto started = browser_.Start(why);
    if (started == e2e::BrowserSession::Started::kNotInstalled) GTEST_SKIP() << why;
    ASSERT_EQ(started, e2e::BrowserSession::Started::kRunning) << why;

    const auto street = SceneAt(Scene::kStreet, 768, 576);
    const auto negative = SceneAt(Scene::kNegative, 768, 576);
    const e2e::PictureFolder camera0({street.get()});
    const e2e::PictureFolder camera1({negative.get(), street.get()});
    ASSERT_TRUE(camera0.Written() && camera1.Written());
    ASSERT_TRUE(cameras_.StartHeld({camera0.Path(), camera1.Path()}, why)) << why;

    ServerSettings settings = e2e::DirectModeSettings(kPhone, kPassword, "Web Viewer");
    settings.WebViewerEnabled = true;
    settings.WebViewerPort = kWebPort;
    settings.RecordingCams.reset();  // the page's request picks the camera
    settings.RecordingFrameRate = 100;
    settings.RecordingPath = recordings_.Folder();
    ASSERT_TRUE(server_.StartHeadless(settings, cameras_.List()));
    started_ = true;
    // The phone's ports too: orvelo-phone watches beside the page.
    for (const std::uint16_t port : {kWebPort, std::uint16_t{7800}, std::uint16_t{7801}}) {
      ASSERT_TRUE(e2e::WaitListening(port, kWaitMs)) << port << "\n" << server_.Output();
    }
  }

  void TearDown() override {
    if (IsSkipped() || !started_) return;
    EXPECT_EQ(server_.Stop(), 0) << server_.Output();
  }

  std::string Failure() const { return browser_.Error() + "\nserver:\n" + server_.Output(); }

  void Shot(const std::string& name) {
    EXPECT_TRUE(browser_.Shot(ORVELO_SCREENSHOT_DIR, "e2e-" + name)) << browser_.Error();
  }

  // The log-in form sent with `password`; the message of the page that answers ("" for the
  // viewer itself).
  std::string LogInWith(const std::string& password) {
    const auto message = browser_.Ask("log-in", password);
    EXPECT_TRUE(message) << Failure();
    return message ? message->get<std::string>() : "(no page)";
  }

  int Frames() {
    const nlohmann::json frames = browser_.Script("return window.orveloStats ? window.orveloStats.frames : 0;");
    return frames.is_number() ? frames.get<int>() : 0;
  }

  bool Holds(const std::string& javascript) { return browser_.Script("return " + javascript + ";") == true; }

  // The viewer, logged in from the browser's own address, with frames coming.
  void OpenTheViewer() {
    ASSERT_TRUE(browser_.Ask("open", Url(kAddress, "/"))) << Failure();
    ASSERT_EQ(LogInWith(kPassword), "");
    ASSERT_TRUE(Holds("document.getElementById('views') !== null")) << Failure();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Frames() >= 3; }, kWaitMs)) << "no frames came\n" << Failure();
  }

  double CanvasPsnr(const std::string& selector, Scene scene) {
    const auto canvas = browser_.Canvas(selector);
    if (!canvas) return 0;
    return testpictures::Psnr(*SceneAt(scene, canvas->Width(), canvas->Height()), *canvas);
  }

  // The best PSNR the canvas reached against `scene`, once it reached kMinPsnr or the time ran out.
  double WaitForScene(const std::string& selector, Scene scene) {
    double best = 0;
    testsupport::WaitUntil([&] { return (best = std::max(best, CanvasPsnr(selector, scene))) >= kMinPsnr; }, kWaitMs);
    return best;
  }

  // The canvas shows `scene` and not `other`.
  void ExpectScene(const std::string& selector, Scene scene, Scene other, const char* what) {
    const double psnr = WaitForScene(selector, scene);
    EXPECT_GE(psnr, kMinPsnr) << what << "\n" << Failure();
    EXPECT_LT(CanvasPsnr(selector, other), kMinPsnr) << what;
    std::printf("figures: %s psnr=%.2f dB\n", what, psnr);
  }

  std::optional<std::filesystem::path> DayFile() const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(recordings_.Path(), ec)) {
      if (entry.path().filename().string().ends_with("LOCAL.dat")) return entry.path();
    }
    return std::nullopt;
  }

  std::uintmax_t DayFileSize() const {
    const auto path = DayFile();
    std::error_code ec;
    const std::uintmax_t size = path ? std::filesystem::file_size(*path, ec) : 0;
    return ec ? 0 : size;
  }

  e2e::BrowserSession browser_;
  e2e::NetworkCameras cameras_;
  e2e::TempFolder recordings_;
  e2e::ServerUnderTest server_;
  bool started_ = false;
};

TEST_F(WebViewerInTheBrowser, TheLogInRefusesAndSlowsWrongPasswordsAndGuardsTheStream) {
  // From the second address: four wrong passwords are refused, the fifth locks that address
  // out, and while it is locked out even the right one gets no answer.
  ASSERT_TRUE(browser_.Ask("open", Url(kOtherAddress, "/"))) << Failure();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(LogInWith("wrong"), "Wrong password.") << i;
  EXPECT_EQ(LogInWith("wrong"), "Too many wrong passwords. Try again in 30 seconds.");
  EXPECT_TRUE(LogInWith(kPassword).starts_with("Too many wrong passwords. Try again in "));
  Shot("login-slowed");

  // From the browser's own address, without a session: the log-in page and nothing else.
  ASSERT_TRUE(browser_.Ask("open", Url(kAddress, "/"))) << Failure();
  EXPECT_TRUE(Holds("document.getElementById('password') !== null"));
  EXPECT_EQ(browser_.Ask("async", "const done = arguments[0]; fetch('/app.js').then((r) => done(r.status), () => done(0));"),
            401);
  EXPECT_EQ(browser_.Ask("async", "const done = arguments[0]; const socket = new WebSocket(`wss://${location.host}/stream`);"
                                  " socket.onopen = () => done('opened'); socket.onclose = () => done('refused');"),
            "refused");
  Shot("login");

  // The upgrade wants the session's cookie and the server's own Origin.
  webtest::WebClient web(kWebPort, FileText(std::filesystem::path(platform::SettingsFolder()) / web::kCaCertificateFile));
  const std::string cookie = web.LogIn(kPassword);
  ASSERT_FALSE(cookie.empty());
  const struct {
    const char* name;
    std::string cookie;
    std::string origin;
    int status;
  } refusals[] = {
      {"no cookie", "", web.Origin(), 401},
      {"a foreign Origin", cookie, "https://evil.example", 403},
      {"no Origin", cookie, "", 403},
  };
  for (const auto& c : refusals) {
    webtest::ViewerClient viewer;
    webtest::Reply refused;
    EXPECT_FALSE(viewer.Connect(web, c.cookie, c.origin, &refused)) << c.name;
    EXPECT_EQ(refused.status, c.status) << c.name;
  }
  webtest::ViewerClient viewer;
  ASSERT_TRUE(viewer.Connect(web, cookie, web.Origin()));
  const auto cameras = viewer.ReadText();
  ASSERT_TRUE(cameras);
  EXPECT_NE(cameras->find("\"site\":\"Web Viewer\""), std::string::npos) << *cameras;

  // The browser's own address was never slowed down.
  ASSERT_NO_FATAL_FAILURE(OpenTheViewer());
  Shot("logged-in");
}

TEST_F(WebViewerInTheBrowser, TheCanvasShowsEachCameraAsThePhoneDecodesIt) {
  ASSERT_NO_FATAL_FAILURE(OpenTheViewer());
  ExpectScene(kMainCanvas, Scene::kStreet, Scene::kNegative, "camera 0 on the page");
  Shot("viewer");

  // orvelo-phone asks the same camera for the stream the page asked for. A still camera's stream
  // settles on one picture after a few frames, in either decoder, however fast they come.
  const nlohmann::json request = browser_.Script("return window.orveloStats.request;");
  ASSERT_TRUE(request.is_object()) << Failure();
  const int width = request.value("width", 0);
  const int height = request.value("height", 0);
  const e2e::TempFolder pictures;
  const auto run = e2e::RunPhone({"--id", kPhone, "--password", kPassword, "--frames", "20",
                                  "--size", std::to_string(width) + "x" + std::to_string(height),
                                  "--quality", std::to_string(request.value("quality", 0)),
                                  "--threshold", std::to_string(request.value("threshold", 0)),
                                  "--step", std::to_string(request.value("step", 0)),
                                  "--save", pictures.Path().string()});
  ASSERT_EQ(run.exitCode, 0) << run.output << "\n" << server_.Output();
  const auto decoded = e2e::ReadPpm(pictures.Path() / "last-cam0.ppm");
  ASSERT_TRUE(decoded) << run.output;
  ASSERT_EQ(decoded->Width(), width);
  ASSERT_EQ(decoded->Height(), height);
  double againstThePhone = 0;
  testsupport::WaitUntil(
      [&] {
        const auto canvas = browser_.Canvas(kMainCanvas);
        if (canvas && canvas->Width() == width && canvas->Height() == height) {
          againstThePhone = std::max(againstThePhone, testpictures::Psnr(*decoded, *canvas));
        }
        return againstThePhone >= kMinPsnrAgainstThePhone;
      },
      kWaitMs);
  EXPECT_GE(againstThePhone, kMinPsnrAgainstThePhone) << Failure();
  std::printf("figures: page against orvelo-phone at %dx%d psnr=%.2f dB\n", width, height, againstThePhone);

  ASSERT_TRUE(browser_.Ask("click", "#thumbs .tile[data-camera=\"1\"]")) << Failure();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Holds("document.getElementById('main-tile').dataset.camera === '1'"); },
                                     kWaitMs));
  ExpectScene(kMainCanvas, Scene::kNegative, Scene::kStreet, "camera 1 after the switch");
  Shot("camera-1");

  ASSERT_TRUE(browser_.Ask("click", "#layout")) << Failure();
  ExpectScene(GridCanvas(0), Scene::kStreet, Scene::kNegative, "camera 0 in the grid");
  ExpectScene(GridCanvas(1), Scene::kNegative, Scene::kStreet, "camera 1 in the grid");
  Shot("grid");
}

TEST_F(WebViewerInTheBrowser, RecordingFromThePageWritesTheDayFileAndLightsTheLamp) {
  ASSERT_NO_FATAL_FAILURE(OpenTheViewer());
  const std::string lampOn = "document.querySelector('#main-tile .lamp.on') !== null";
  EXPECT_FALSE(Holds(lampOn));
  ASSERT_TRUE(browser_.Ask("click", "#main-tile button.record")) << Failure();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Holds(lampOn); }, kWaitMs)) << Failure();
  // The file is there and grows.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return DayFileSize() > 0; }, kWaitMs)) << server_.Output();
  const std::uintmax_t first = DayFileSize();
  EXPECT_TRUE(testsupport::WaitUntil([&] { return DayFileSize() > first; }, kWaitMs)) << server_.Output();
  Shot("recording");

  ASSERT_TRUE(browser_.Ask("click", "#main-tile button.record")) << Failure();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !Holds(lampOn); }, kWaitMs)) << Failure();
  // Stopped once the lamp is out: the page's next frames add nothing to it.
  const std::uintmax_t stopped = DayFileSize();
  const int frames = Frames();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Frames() >= frames + 5; }, kWaitMs)) << Failure();
  EXPECT_EQ(DayFileSize(), stopped);
  Shot("recording-stopped");

  // Whole records, all of the camera the page watched.
  dvr::DayFileReader reader;
  ASSERT_TRUE(reader.Open(DayFile()->string()));
  int starts = 0;
  int next = 0;
  std::set<int> cameras;
  const dvr::WalkResult walk = reader.Walk([&](const dvr::RecordInfo& record) {
    (record.IsStart() ? starts : next)++;
    cameras.insert(record.camera);
    return true;
  });
  EXPECT_TRUE(walk.complete);
  EXPECT_EQ(walk.end, reader.Size());
  EXPECT_EQ(starts, 1);
  EXPECT_GE(next, 1);
  EXPECT_EQ(cameras, std::set<int>{0});
  std::printf("figures: %d start and %d next-frame records, %ju bytes\n", starts, next, stopped);
}

TEST_F(WebViewerInTheBrowser, StandbyEndsWithTheMotionNoticeWhenTheSceneChanges) {
  ASSERT_NO_FATAL_FAILURE(OpenTheViewer());
  const nlohmann::json name =
      browser_.Script("return document.querySelector('#thumbs .tile[data-camera=\"1\"] .name').textContent;");
  ASSERT_TRUE(name.is_string()) << Failure();
  const std::string overlayShown = "!document.getElementById('standby-overlay').hidden";
  ASSERT_TRUE(browser_.Ask("click", "#standby")) << Failure();
  ASSERT_TRUE(testsupport::WaitUntil([&] { return Holds(overlayShown); }, kWaitMs)) << Failure();
  Shot("standby");

  ASSERT_TRUE(cameras_.NextPicture(1)) << cameras_.Output(1);
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !Holds(overlayShown); }, kWaitMs))
      << Failure() << "\ncamera 1:\n" << cameras_.Output(1);
  EXPECT_EQ(browser_.Script("return document.getElementById('status').textContent;"),
            "Motion on " + name.get<std::string>());
  ExpectScene(kMainCanvas, Scene::kStreet, Scene::kNegative, "camera 1 after its motion");
  Shot("motion");
}

TEST_F(WebViewerInTheBrowser, ThePageReconnectsByItselfAfterTheServerRestarts) {
  ASSERT_NO_FATAL_FAILURE(OpenTheViewer());
  server_.Signal(SIGKILL);
  ASSERT_EQ(server_.Wait(kWaitMs), -SIGKILL);
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(server_.Restart());
  ASSERT_TRUE(e2e::WaitListening(kWebPort, kWaitMs)) << server_.Output();
  const auto listening = std::chrono::steady_clock::now();
  const int before = Frames();
  const bool back = testsupport::WaitUntil([&] { return Frames() > before + 2; }, kReconnectMs);
  const auto ms = [](auto from, auto to) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
  };
  std::printf("figures: down for %ld ms; frames again %ld ms after the new server listened\n",
              ms(killed, listening), ms(listening, std::chrono::steady_clock::now()));
  EXPECT_TRUE(back) << "no frames within 5 s of the restart\n" << Failure();
  ExpectScene(kMainCanvas, Scene::kStreet, Scene::kNegative, "camera 0 after the restart");
  Shot("reconnected");
}

}  // namespace

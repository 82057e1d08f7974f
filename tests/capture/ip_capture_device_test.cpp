#include "capture/ip_capture_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "capture/no_video_frame.h"
#include "imaging/jpeg_file.h"
#include "imaging/thumbnail.h"
#include "resources/resource_ids.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/listening_port.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/silent_port.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/wait_until.h"
#include "tests/tools/ipcam/running_camera.h"
#include "tools/ipcam/picture_source.h"
#include "ui/dialog.h"
#include "ui/scripted_renderer.h"

namespace {

using ipcam::Fault;
using ipcam::IpCamOptions;
using ipcamtest::RunningCamera;
using imaging::Picture;
using testsupport::SilentPort;
using testsupport::WaitUntil;

constexpr int kPreview = 1301;

bool SamePixels(const Picture& picture, const Picture& other) {
  return picture.Width() == other.Width() && picture.Height() == other.Height() &&
         std::memcmp(picture.Bits(), other.Bits(), picture.ByteCount()) == 0;
}

bool IsNoVideo(const Picture& picture) {
  const auto noVideo = NoVideoFrame(picture.Width(), picture.Height());
  return noVideo && SamePixels(picture, *noVideo);
}

// A camera whose every picture request gets the next recorded frame, 0001.jpg first.
IpCamOptions RecordedFrames() {
  IpCamOptions options;
  options.folder = testpictures::VtestFolder();
  options.fps = 0;
  return options;
}

// The remote port of an event line ("... from 127.0.0.1:PORT"): which connection it came on.
std::string ConnectionOf(const std::string& line) { return line.substr(line.rfind(':') + 1); }

class IPCamera : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(screen.Start(window)); }

  static IPCameraSettings SettingsFor(const RunningCamera& camera) {
    IPCameraSettings s;
    s.server = "127.0.0.1";
    s.port = camera.service.Port();
    s.login = "admin";
    s.password = "secret";
    s.loginURL = "/login.cgi?$login_un=%s&$login_pw=%s&pda=1";
    s.imageURL = "/showimg_pda.cgi?cam=1";
    return s;
  }
  std::unique_ptr<CIPCaptureDevice> Make(const IPCameraSettings& settings) {
    return std::make_unique<CIPCaptureDevice>(settings, clock);
  }
  // Waits until the camera has had `count` outcomes (pictures or replies that were none).
  static bool WaitOutcomes(const CIPCaptureDevice& camera, std::uint64_t count) {
    return WaitUntil([&] { return camera.Frames()->Outcomes() >= count; });
  }
  // One preview interval on the camera's clock, and the request it brings answered.
  bool Tick(const CIPCaptureDevice& camera) {
    const std::uint64_t before = camera.Frames()->Outcomes();
    clock.AdvanceMs(CIPCaptureDevice::kPreviewIntervalMs);
    return WaitOutcomes(camera, before + 1);
  }
  // The picture shown in the preview; none before the first.
  std::shared_ptr<const resources::Bitmap> Shown() const { return window.Item(kPreview).GetPicture().image; }
  static std::unique_ptr<Picture> AsPicture(const resources::Bitmap& bitmap) {
    auto picture = Picture::Create(bitmap.width, bitmap.height);
    std::memcpy(picture->Bits(), bitmap.pixels.data(), picture->ByteCount());
    return picture;
  }

  // A camera of `server` that has had its first outcome, its preview stopped so that only the
  // test's readers set the pace.
  std::unique_ptr<CIPCaptureDevice> StartedWithoutPreview(const RunningCamera& server) {
    auto camera = Make(SettingsFor(server));
    camera->Start(&window, kPreview);
    if (!WaitOutcomes(*camera, 1)) ADD_FAILURE() << "the camera had no first outcome";
    camera->Run(false);
    return camera;
  }

  // Waits until the fetch thread pauses for `ms` on the camera's clock.
  bool PausesFor(std::uint32_t ms) {
    return WaitUntil([&] {
      const auto wake = clock.WakeTick();
      return wake && *wake - clock.TickCount() == ms;
    });
  }

  testsupport::RecordingMessageBoxes boxes;
  testsupport::VirtualClock clock;
  ui::ScriptedRenderer screen;
  ui::Dialog window{102};
};

// Down at the start, or going down after its first picture: the camera shows NO VIDEO, says so
// once, and is tried again after 1, 2, 4, 8, 16, 30, 30 s, with no picture request while it does
// not answer; a camera started on its port then makes it live again, the preview too.
TEST_F(IPCamera, ACameraThatCannotBeReachedIsTriedAgainEverLaterUntilItAnswers) {
  const struct Case {
    const char* name;
    bool upAtTheStart;
  } cases[] = {{"down at the start", false}, {"down after its first picture", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testsupport::RecordingMessageBoxes told;
    IpCamOptions options;
    options.port = testsupport::FreeLoopbackPort();
    options.downAfter = 1;
    std::optional<RunningCamera> first;
    if (c.upAtTheStart) {
      first.emplace(options);
      ASSERT_EQ(first->Start(), "");
    }
    IPCameraSettings settings;
    settings.server = "127.0.0.1";
    settings.port = options.port;
    settings.loginURL = "/login.cgi";
    settings.imageURL = "/showimg_pda.cgi";
    auto camera = Make(settings);
    camera->Start(&window, kPreview);
    EXPECT_EQ(camera->m_state, kCameraRunning);
    if (c.upAtTheStart) {
      ASSERT_TRUE(WaitUntil([&] { return camera->Frames()->Latest().live; }));
      ASSERT_TRUE(WaitUntil([&] { return first->service.Down(); }));
      ASSERT_TRUE(Tick(*camera));
    }
    ASSERT_TRUE(WaitUntil([&] { return !camera->Frames()->Latest().live && camera->Frames()->Settled(); }));
    const std::uint64_t requests = camera->RequestsMade();
    for (const std::uint32_t pause : {1000u, 2000u, 4000u, 8000u, 16000u, 30000u, 30000u}) {
      ASSERT_TRUE(PausesFor(pause)) << pause;
      const auto picture = camera->GetFrame(176, 144);
      ASSERT_TRUE(picture);
      EXPECT_TRUE(IsNoVideo(*picture));
      EXPECT_FALSE(camera->Reachable());
      clock.AdvanceMs(pause);
    }
    EXPECT_EQ(camera->RequestsMade(), requests);
    EXPECT_TRUE(IsNoVideo(*AsPicture(*Shown())));

    // Up again while the camera waits for its next try.
    ASSERT_TRUE(PausesFor(30000));
    options.downAfter.reset();
    first.reset();
    RunningCamera back(options);
    ASSERT_EQ(back.Start(), "");
    clock.AdvanceMs(30000);
    ASSERT_TRUE(WaitUntil([&] { return camera->Frames()->Latest().live; }));
    EXPECT_TRUE(camera->Reachable());
    const auto picture = camera->GetFrame(176, 144);
    ASSERT_TRUE(picture);
    EXPECT_FALSE(IsNoVideo(*picture));
    EXPECT_TRUE(WaitUntil([&] { return !IsNoVideo(*AsPicture(*Shown())); }));
    ASSERT_EQ(told.Count(), 1u);
    EXPECT_EQ(told.Shown()[0].text,
              "Can not connect to IP camera at server: 127.0.0.1 port number: " + std::to_string(options.port));
    camera->Close();
  }
}

// A camera that forgot the session of the login (restarted on its port between two pictures)
// is logged in again and gives its picture at the same request; one that refuses every picture
// is logged in again no more than once every 5 s.
TEST_F(IPCamera, ARefusedSessionIsLoggedInAgainAtMostEveryFiveSeconds) {
  IpCamOptions options;
  options.port = testsupport::FreeLoopbackPort();
  options.requireLogin = true;
  options.user = "admin";
  options.password = "secret";
  {
    std::optional<RunningCamera> server(std::in_place, options);
    ASSERT_EQ(server->Start(), "");
    auto camera = Make(SettingsFor(*server));
    camera->Start(&window, kPreview);
    ASSERT_TRUE(WaitUntil([&] { return camera->Frames()->Latest().live; }));
    const std::uint64_t before = camera->Frames()->Latest().sequence;
    server.reset();
    RunningCamera restarted(options);
    ASSERT_EQ(restarted.Start(), "");
    clock.AdvanceMs(CIPCaptureDevice::kReloginIntervalMs);
    ASSERT_TRUE(WaitUntil([&] { return camera->Frames()->Latest().sequence > before; }));
    EXPECT_TRUE(camera->Frames()->Latest().live);
    EXPECT_EQ(restarted.service.Logins(), 1u);
    EXPECT_TRUE(restarted.WaitForEvents("GET /showimg_pda.cgi?cam=1 200 picture"));
    EXPECT_EQ(restarted.Count("GET /showimg_pda.cgi?cam=1 403"), 1u);
    EXPECT_TRUE(camera->Reachable());
  }
  options.password = "other";
  RunningCamera refusing(options);
  ASSERT_EQ(refusing.Start(), "");
  auto camera = Make(SettingsFor(refusing));
  camera->Start(&window, kPreview);
  ASSERT_TRUE(WaitOutcomes(*camera, 1));
  // A picture asked for every second, for ten seconds.
  for (int second = 1; second <= 10; ++second) ASSERT_TRUE(Tick(*camera)) << second;
  ASSERT_TRUE(refusing.WaitForEvents("GET /login.cgi", 3));
  EXPECT_EQ(refusing.Count("GET /login.cgi"), 3u);
  EXPECT_EQ(camera->GetFrame(160, 120), nullptr);
  EXPECT_EQ(boxes.Count(), 0u);
}

// The recorder alone asks for a picture a minute: the camera is asked every 5 s all the same,
// so that the picture it keeps never goes stale.
TEST_F(IPCamera, AWatchedCameraIsAskedAtLeastEveryFiveSeconds) {
  RunningCamera server;
  ASSERT_EQ(server.Start(), "");
  const auto camera = StartedWithoutPreview(server);
  const FrameWatch recorder(camera->Frames(), 352, 288, 60000);
  ASSERT_TRUE(PausesFor(CIPCaptureDevice::kLongestFetchIntervalMs));
  clock.AdvanceMs(CIPCaptureDevice::kLongestFetchIntervalMs);
  ASSERT_TRUE(WaitOutcomes(*camera, 2));
  EXPECT_TRUE(camera->Frames()->Latest().live);
}

TEST_F(IPCamera, LogsInOnceAndEachRequestOnOneConnectionGivesTheNextPicture) {
  SKIP_WITHOUT_VTEST();
  IpCamOptions options = RecordedFrames();
  options.requireLogin = true;
  options.user = "admin";
  options.password = "secret";
  RunningCamera server(options);
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  camera->Start(&window, kPreview);
  EXPECT_EQ(camera->m_state, kCameraRunning);
  EXPECT_EQ(camera->PreviewWidth(), 326);
  EXPECT_EQ(camera->PreviewHeight(), 245);
  // The first picture is asked for at once, the next ones at the pace of the preview.
  ASSERT_TRUE(WaitOutcomes(*camera, 1));
  for (int number = 1; number <= 3; ++number) {
    if (number > 1) {
      ASSERT_TRUE(Tick(*camera));
    }
    const auto picture = camera->GetFrame(320, 240);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->Width(), 320);
    EXPECT_GT(testpictures::Psnr(*testpictures::VtestFrame(number, 320, 240), *picture), 30.0) << number;
  }
  ASSERT_TRUE(WaitUntil([&] { return !IsNoVideo(*AsPicture(*Shown())); }));
  EXPECT_EQ(Shown()->width, 326);
  EXPECT_EQ(server.service.Logins(), 1u);
  EXPECT_EQ(camera->RequestsMade(), 3u);
  // A line is reported once its reply is out, so it may come after the camera has the reply.
  ASSERT_TRUE(server.WaitForEvents("GET /showimg_pda.cgi?cam=1 200 picture 000", 3));
  EXPECT_EQ(server.Count("GET /showimg_pda.cgi?cam=1 403"), 0u);
  std::set<std::string> connections;
  for (const std::string& line : server.Lines()) {
    if (line.rfind("GET /showimg_pda.cgi", 0) == 0) connections.insert(ConnectionOf(line));
  }
  EXPECT_EQ(connections.size(), 1u) << "the connection is kept open between pictures";
}

TEST_F(IPCamera, AWrongPasswordGivesNoPictureButStillStarts) {
  IpCamOptions options;
  options.requireLogin = true;
  options.user = "admin";
  options.password = "other";
  RunningCamera server(options);
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  // The login's reply is not looked at.
  camera->Start(&window, kPreview);
  ASSERT_TRUE(WaitOutcomes(*camera, 1));
  EXPECT_EQ(camera->GetFrame(160, 120), nullptr);
  EXPECT_TRUE(server.WaitForEvents("GET /showimg_pda.cgi?cam=1 403 no-session"));
}

TEST_F(IPCamera, AReaderAskingForMoreThanTheLastDecodeGetsAWholePictureAtOnce) {
  SKIP_WITHOUT_VTEST();
  ASSERT_GT(std::filesystem::file_size(testpictures::VtestFolder() / "0002.jpg"), 60000u);
  RunningCamera server(RecordedFrames());
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  camera->Start(&window, kPreview);
  // The preview alone asks for 326 × 245: the first picture is decoded at half its size.
  ASSERT_TRUE(WaitOutcomes(*camera, 1));
  EXPECT_EQ(camera->Frames()->Latest().picture->Width(), 384);
  // Asked for its whole size, the camera fetches the next picture without waiting its turn.
  camera->GetFrame(768, 576);
  ASSERT_TRUE(WaitOutcomes(*camera, 2));
  const auto picture = camera->GetFrame(768, 576);
  ASSERT_TRUE(picture);
  const auto whole = imaging::LoadJpegFile(testpictures::VtestFolder() / "0002.jpg");
  ASSERT_TRUE(whole);
  EXPECT_TRUE(SamePixels(*picture, *whole));
  EXPECT_EQ(camera->RequestsMade(), 2u);
}

TEST_F(IPCamera, RepliesThatAreNoWholePictureGiveNoneAndTheCameraGoesOnServing) {
  const struct Case {
    const char* name;
    Fault fault;
    std::size_t bytes;
    bool picture;
  } cases[] = {
      {"a reply of exactly the limit", Fault::kHuge, CIPCaptureDevice::kMaxPictureBytes, true},
      {"one byte more", Fault::kHuge, CIPCaptureDevice::kMaxPictureBytes + 1, false},
      {"huge", Fault::kHuge, 10'000'000, false},
      {"endless", Fault::kEndless, 0, false},
      {"not a JPEG", Fault::kNotJpeg, 0, false},
      {"status 500", Fault::kStatus, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IpCamOptions options;
    options.fault = c.fault;
    options.hugeBytes = c.bytes;
    options.status = 500;
    RunningCamera server(options);
    ASSERT_EQ(server.Start(), "");
    auto camera = Make(SettingsFor(server));
    camera->Start(&window, kPreview);
    ASSERT_TRUE(WaitOutcomes(*camera, 1));
    const auto picture = camera->GetFrame(320, 240);
    EXPECT_EQ(picture != nullptr, c.picture);
    if (picture) {
      EXPECT_FALSE(IsNoVideo(*picture));
    }
    // The camera answers the next request as before.
    EXPECT_TRUE(camera->Login());
    EXPECT_EQ(server.service.Logins(), 2u);
  }
}

TEST_F(IPCamera, HostilePicturesAndReplyHeadsGiveNoPicture) {
  const struct Case {
    const char* name;
    std::function<void(IpCamOptions&)> hostile;
    bool picture;
  } cases[] = {
      {"a decompression bomb", [](IpCamOptions& o) { o.fault = Fault::kBomb; }, false},
      {"a reply head of 40 KB", [](IpCamOptions& o) { o.headerBytes = 40000; }, false},
      {"50 cookies of 4000 bytes", [](IpCamOptions& o) { o.floodCookies = 50, o.cookieBytes = 4000; }, false},
      {"50 small cookies", [](IpCamOptions& o) { o.floodCookies = 50; }, true},
      {"a reply head of 30 KB", [](IpCamOptions& o) { o.headerBytes = 30000; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IpCamOptions options;
    c.hostile(options);
    RunningCamera server(options);
    ASSERT_EQ(server.Start(), "");
    auto camera = Make(SettingsFor(server));
    camera->Start(&window, kPreview);
    ASSERT_TRUE(WaitOutcomes(*camera, 1));
    for (int request = 0; request < 3; ++request) {
      if (request > 0) {
        ASSERT_TRUE(Tick(*camera));
      }
      const auto picture = camera->GetFrame(320, 240);
      EXPECT_EQ(picture != nullptr, c.picture) << request;
      if (picture) {
        EXPECT_FALSE(IsNoVideo(*picture));
      }
    }
  }
}

TEST_F(IPCamera, FollowsUpToFiveRedirectsWithItsCookie) {
  for (const unsigned redirects : {0u, 5u, 6u}) {
    SCOPED_TRACE(redirects);
    IpCamOptions options;
    options.requireLogin = true;
    options.user = "admin";
    options.password = "secret";
    options.redirects = redirects;
    RunningCamera server(options);
    ASSERT_EQ(server.Start(), "");
    auto camera = Make(SettingsFor(server));
    // A login that is redirected once too often still reaches a camera that answers.
    camera->Start(&window, kPreview);
    const bool followed = redirects <= 5;
    ASSERT_TRUE(WaitOutcomes(*camera, 1));
    EXPECT_EQ(server.service.Logins(), followed ? 1u : 0u);
    const auto picture = camera->GetFrame(320, 240);
    EXPECT_EQ(picture != nullptr, followed);
    if (picture) {
      EXPECT_FALSE(IsNoVideo(*picture));
    }
  }
}

TEST_F(IPCamera, ShowsCmykPictures) {
  IpCamOptions options;
  options.cmyk = true;
  options.fps = 0;
  options.width = 640;
  options.height = 480;
  RunningCamera server(options);
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  camera->Start(&window, kPreview);
  ASSERT_TRUE(WaitOutcomes(*camera, 1));
  const auto picture = camera->GetFrame(320, 240);
  ASSERT_TRUE(picture);
  auto scene = Picture::Create(640, 480);
  ipcam::DrawTestScene(*scene, 0);
  EXPECT_GT(testpictures::Psnr(*imaging::Thumbnail(*scene, 320, 240), *picture), 28.0);
}

TEST_F(IPCamera, ASlowReplyGivesNoPictureWithinTheRequestBound) {
  IpCamOptions options;
  options.fault = Fault::kSlow;
  RunningCamera server(options);
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  camera->Start(&window, kPreview);
  ASSERT_TRUE(camera->Frames()->WaitSettled(CIPCaptureDevice::kRequestTimeoutMs + 5000));
  EXPECT_EQ(camera->GetFrame(320, 240), nullptr);
  EXPECT_TRUE(camera->Login());
}

TEST_F(IPCamera, ACameraThatGoesDownShowsNoVideoFromTheNextTick) {
  SKIP_WITHOUT_VTEST();
  IpCamOptions options = RecordedFrames();
  options.downAfter = 1;
  RunningCamera server(options);
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  camera->Start(&window, kPreview);
  // The window shows NO VIDEO until the camera draws there.
  ASSERT_TRUE(WaitUntil([&] { return !IsNoVideo(*AsPicture(*Shown())); }));
  ASSERT_TRUE(WaitUntil([&] { return server.service.Down(); }));
  ASSERT_TRUE(Tick(*camera));
  ASSERT_TRUE(WaitUntil([&] { return IsNoVideo(*AsPicture(*Shown())); }));
  const auto phoneFrame = camera->GetFrame(176, 144);
  ASSERT_TRUE(phoneFrame);
  EXPECT_TRUE(IsNoVideo(*phoneFrame));
}

TEST_F(IPCamera, RunOffStopsThePreviewsRequestsAndRunOnResumesThemWithoutANewLogin) {
  RunningCamera server;
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  camera->Start(&window, kPreview);
  ASSERT_TRUE(WaitOutcomes(*camera, 1));
  EXPECT_EQ(camera->Run(false), S_OK);
  EXPECT_EQ(camera->m_state, kCameraStopped);
  EXPECT_FALSE(camera->Frames()->CurrentDemand().watched);
  // Nobody watches: time passes without a request.
  clock.AdvanceMs(10 * CIPCaptureDevice::kPreviewIntervalMs);
  EXPECT_EQ(camera->Run(true), S_OK);
  EXPECT_EQ(camera->Run(true), S_OK);  // running already: nothing happens
  EXPECT_EQ(camera->m_state, kCameraRunning);
  ASSERT_TRUE(WaitOutcomes(*camera, 2));
  EXPECT_EQ(camera->RequestsMade(), 2u);
  EXPECT_EQ(server.service.Logins(), 1u);
  EXPECT_TRUE(server.WaitForEvents("GET /showimg_pda.cgi?cam=1 200", 2));
}

// A network camera goes full screen as a local one does: the window of template 190 starts with
// the preview's picture and takes the fetched pictures while it is shown, the preview takes them
// again once it is left. A stopped camera refuses, and Close takes the window away.
TEST_F(IPCamera, GoesFullScreenAsALocalCameraDoes) {
  RunningCamera server;
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  camera->Start(&window, kPreview);
  // The window shows NO VIDEO until the camera draws there.
  ASSERT_TRUE(WaitUntil([&] { return !IsNoVideo(*AsPicture(*Shown())); }));
  const auto inPreview = Shown();
  ASSERT_TRUE(inPreview);
  EXPECT_EQ(camera->FullScreenWindow(), nullptr);

  camera->ToggleFullScreen();
  CFullScreenWindow* full = camera->FullScreenWindow();
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->IsWindowVisible());
  EXPECT_TRUE(full->Template()->windowStyle & resources::window_style::kFullScreen);
  const auto fullScreenShows = [&] { return full->Item(resources::IDC_FULL_SCREEN_PICTURE).GetPicture(); };
  EXPECT_EQ(fullScreenShows().image, inPreview);  // at once, not a picture later
  ASSERT_TRUE(Tick(*camera));
  EXPECT_TRUE(WaitUntil([&] { return fullScreenShows().image != inPreview; }));
  EXPECT_TRUE(fullScreenShows().stretch);
  EXPECT_EQ(Shown(), inPreview);

  camera->ToggleFullScreen();
  EXPECT_FALSE(full->IsWindowVisible());
  const auto lastFullScreen = fullScreenShows().image;
  ASSERT_TRUE(Tick(*camera));
  EXPECT_TRUE(WaitUntil([&] { return Shown() != inPreview; }));
  EXPECT_EQ(fullScreenShows().image, lastFullScreen);

  camera->Run(false);
  EXPECT_EQ(camera->SetFullScreen(true), E_FAIL);
  EXPECT_FALSE(full->IsWindowVisible());
  EXPECT_EQ(camera->SetFullScreen(false), S_OK);
  camera->Close();
  EXPECT_EQ(camera->FullScreenWindow(), nullptr);
}

// The first login is taken and never answered, or the first picture reply drips for a minute:
// Start has returned at once, readers get NO VIDEO meanwhile without waiting, and Close does not
// wait for the reply either.
TEST_F(IPCamera, WhileTheFirstReplyDripsReadersGetNoVideoAndCloseEndsTheFetchThreadAtOnce) {
  const struct Case {
    const char* name;
    bool login;
  } cases[] = {{"a login never answered", true}, {"a picture that drips", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SilentPort silent;
    std::optional<RunningCamera> dripping;
    IPCameraSettings settings;
    if (c.login) {
      ASSERT_TRUE(silent.Open());
      settings.server = "127.0.0.1";
      settings.port = silent.Port();
      settings.loginURL = "/login.cgi";
      settings.imageURL = "/showimg_pda.cgi";
    } else {
      IpCamOptions options;
      options.fault = Fault::kSlow;
      dripping.emplace(options);
      ASSERT_EQ(dripping->Start(), "");
      settings = SettingsFor(*dripping);
    }
    auto camera = Make(settings);
    camera->Start(&window, kPreview);
    ASSERT_TRUE(WaitUntil([&] {
      return c.login ? silent.Waiting("GET /login.cgi") == 1 : dripping->service.PictureRequests() == 1;
    }));
    const auto picture = camera->GetFrame(176, 144);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(IsNoVideo(*picture));
    EXPECT_FALSE(camera->Frames()->Settled());
    std::atomic<bool> closed{false};
    std::thread closer([&] {
      camera->Close();
      closed = true;
    });
    // Well below the request's own five-second bound.
    EXPECT_TRUE(WaitUntil([&] { return closed.load(); }, 2000));
    closer.join();
    EXPECT_EQ(camera->m_state, kCameraStopped);
    EXPECT_TRUE(camera->Frames()->Stopped());
  }
}

TEST_F(IPCamera, ConcurrentCallersShareOnePictureWithoutARequestEach) {
  RunningCamera server;
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  camera->Start(&window, kPreview);
  ASSERT_TRUE(WaitOutcomes(*camera, 1));
  constexpr int kThreads = 6;
  constexpr int kCalls = 5;
  std::atomic<int> pictures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCalls; ++i) {
        const auto picture = camera->GetFrame(160 + 16 * t, 120);
        if (picture && picture->Width() == 160 + 16 * t && !IsNoVideo(*picture)) ++pictures;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(pictures.load(), kThreads * kCalls);
  // The clock has not moved: the one picture served them all.
  EXPECT_EQ(camera->RequestsMade(), 1u);
  EXPECT_EQ(server.service.PictureRequests(), 1u);
}

// Three phones at 10 pictures a second and the recorder at one a second watch one camera: it is
// asked for one picture per interval of the fastest, not one per reader, and the three phones
// share one scaled copy of each.
TEST_F(IPCamera, ReadersShareOneRequestPerPictureAtTheFastestReadersPace) {
  RunningCamera server;
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  camera->Start(&window, kPreview);
  // The window shows NO VIDEO until the camera draws there.
  ASSERT_TRUE(WaitUntil([&] { return !IsNoVideo(*AsPicture(*Shown())); }));
  camera->Run(false);  // no preview copies among the counted ones
  const std::shared_ptr<FrameStore> store = camera->Frames();
  std::vector<FrameWatch> phones;
  for (int i = 0; i < 3; ++i) phones.emplace_back(store, 320, 240, 100);
  FrameWatch recorder(store, 352, 288, 1000);
  EXPECT_EQ(store->CurrentDemand().intervalMs, 100u);
  const std::uint64_t requests = camera->RequestsMade();
  const std::uint64_t copies = store->ScaledCopiesMade();
  constexpr int kIntervals = 20;
  std::uint64_t lastSequence = store->Latest().sequence;
  for (int i = 0; i < kIntervals; ++i) {
    const std::uint64_t before = store->Outcomes();
    clock.AdvanceMs(100);
    ASSERT_TRUE(WaitOutcomes(*camera, before + 1)) << i;
    const FrameStore::Frame frame = store->Latest();
    EXPECT_GT(frame.sequence, lastSequence);
    lastSequence = frame.sequence;
    for (std::size_t p = 0; p < phones.size(); ++p) ASSERT_TRUE(store->Scaled(frame, 320, 240));
  }
  EXPECT_EQ(camera->RequestsMade() - requests, static_cast<std::uint64_t>(kIntervals));
  // As the camera counted them.
  EXPECT_TRUE(WaitUntil([&] { return server.service.PictureRequests() == camera->RequestsMade(); }));
  EXPECT_EQ(store->ScaledCopiesMade() - copies, static_cast<std::uint64_t>(kIntervals));
  // The phones gone, the recorder's second sets the pace.
  phones.clear();
  EXPECT_EQ(store->CurrentDemand().intervalMs, 1000u);
}

// A camera whose replies are never a picture is asked at its reader's pace all the same, not
// again at once because the picture it should have given is still missing.
TEST_F(IPCamera, ACameraWithoutPicturesIsAskedAtTheReadersPace) {
  IpCamOptions options;
  options.fault = Fault::kStatus;
  options.status = 500;
  RunningCamera server(options);
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  camera->Start(&window, kPreview);
  ASSERT_TRUE(WaitOutcomes(*camera, 1));
  const FrameWatch reader(camera->Frames(), 320, 240, 100);
  for (std::uint64_t n = 2; n <= 6; ++n) {
    clock.AdvanceMs(100);
    ASSERT_TRUE(WaitOutcomes(*camera, n));
  }
  EXPECT_EQ(camera->RequestsMade(), 6u);
  EXPECT_FALSE(camera->Frames()->Latest().picture);
}

// A fetch thread that wakes late keeps its readers' schedule: the next request is due an
// interval after the late one was due, not an interval after it went; one late by half an
// interval or more (a pause) starts the schedule again from then.
TEST_F(IPCamera, AFetchThatWakesLateKeepsItsReadersSchedule) {
  RunningCamera server;
  ASSERT_EQ(server.Start(), "");
  const auto camera = StartedWithoutPreview(server);
  const FrameWatch reader(camera->Frames(), 320, 240, 100);
  struct Step {
    std::uint32_t advanceMs;
    std::uint32_t nextPauseMs;
  };
  const Step steps[] = {{100, 100}, {130, 70}, {70, 100}, {149, 51}, {51, 100}, {150, 100}, {160, 100}};
  ASSERT_TRUE(PausesFor(100));
  for (const Step& step : steps) {
    const std::uint64_t before = camera->Frames()->Outcomes();
    clock.AdvanceMs(step.advanceMs);
    ASSERT_TRUE(WaitOutcomes(*camera, before + 1)) << step.advanceMs;
    EXPECT_TRUE(PausesFor(step.nextPauseMs)) << "after " << step.advanceMs << " ms";
  }
}

// Pictures are decoded at the smallest of 1/8, 1/4, 1/2 and whole that covers every reader.
TEST_F(IPCamera, DecodesAtTheSmallestReductionThatCoversTheLargestReader) {
  IpCamOptions options;  // a 640 × 480 test scene
  RunningCamera server(options);
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  camera->Start(&window, kPreview);
  ASSERT_TRUE(WaitOutcomes(*camera, 1));
  camera->Run(false);  // the preview's own size aside
  const struct Case {
    int width, height;
    int decodedWidth, decodedHeight;
    bool whole;
  } cases[] = {
      {80, 60, 80, 60, false},      {81, 60, 160, 120, false}, {176, 144, 320, 240, false},
      {320, 240, 320, 240, false},  {352, 288, 640, 480, true}, {800, 600, 640, 480, true},
  };
  const std::shared_ptr<FrameStore> store = camera->Frames();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const FrameWatch reader(store, c.width, c.height, 100);
    clock.AdvanceMs(100);
    const auto decodedAsExpected = [&] {
      const FrameStore::Frame frame = store->Latest();
      return frame.picture->Width() == c.decodedWidth && frame.picture->Height() == c.decodedHeight;
    };
    ASSERT_TRUE(WaitUntil(decodedAsExpected));
    EXPECT_EQ(store->Latest().whole, c.whole);
  }
}

}  // namespace

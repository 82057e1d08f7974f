#include "capture/ip_capture_device.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "capture/no_video_frame.h"
#include "imaging/jpeg_file.h"
#include "imaging/thumbnail.h"
#include "platform/socket.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/manual_timers.h"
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
    return std::make_unique<CIPCaptureDevice>(settings, timers.Factory());
  }
  // The picture shown in the preview; none before the first.
  std::shared_ptr<const resources::Bitmap> Shown() const { return window.Item(kPreview).GetPicture().image; }
  static std::unique_ptr<Picture> AsPicture(const resources::Bitmap& bitmap) {
    auto picture = Picture::Create(bitmap.width, bitmap.height);
    std::memcpy(picture->Bits(), bitmap.pixels.data(), picture->ByteCount());
    return picture;
  }

  ui::ScriptedRenderer screen;
  ui::Dialog window{102};
  testsupport::ManualTimers timers;
};

TEST_F(IPCamera, StartFailsOnAClosedPortAndStartsNoThread) {
  IPCameraSettings settings;
  settings.server = "127.0.0.1";
  {
    platform::SocketSlot slot(platform::CreateTcpSocket());
    platform::Bind(slot.Handle(), platform::kLoopbackAddress, 0);
    settings.port = platform::LocalPort(slot.Handle());
  }
  settings.loginURL = "/login.cgi";
  settings.imageURL = "/showimg_pda.cgi";
  auto camera = Make(settings);
  EXPECT_FALSE(camera->Start(window, kPreview));
  EXPECT_EQ(camera->m_state, kCameraStopped);
  EXPECT_EQ(camera->PollThreadsStarted(), 0);
  EXPECT_EQ(timers.Made(), 0);
  EXPECT_EQ(CIPCaptureDevice::Connect(settings, window, kPreview), nullptr);
}

TEST_F(IPCamera, LogsInOnceAndSendsTheCookieWithEveryPictureRequest) {
  SKIP_WITHOUT_VTEST();
  IpCamOptions options = RecordedFrames();
  options.requireLogin = true;
  options.user = "admin";
  options.password = "secret";
  RunningCamera server(options);
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  ASSERT_TRUE(camera->Start(window, kPreview));
  EXPECT_EQ(camera->m_state, kCameraRunning);
  EXPECT_EQ(camera->PreviewWidth(), 326);
  EXPECT_EQ(camera->PreviewHeight(), 245);
  for (int number = 1; number <= 3; ++number) {
    const auto picture = camera->GetFrame(320, 240);
    ASSERT_TRUE(picture);
    ASSERT_EQ(picture->Width(), 320);
    EXPECT_GT(testpictures::Psnr(*testpictures::VtestFrame(number, 320, 240), *picture), 30.0) << number;
  }
  ASSERT_TRUE(timers.Tick());
  ASSERT_TRUE(Shown());
  EXPECT_FALSE(IsNoVideo(*AsPicture(*Shown())));
  EXPECT_EQ(Shown()->width, 326);
  EXPECT_EQ(server.service.Logins(), 1u);
  // A line is reported once its reply is out, so it may come after the camera has the reply.
  EXPECT_TRUE(server.WaitForEvents("GET /showimg_pda.cgi?cam=1 200 picture 000", 4));
  EXPECT_EQ(server.Count("GET /showimg_pda.cgi?cam=1 403"), 0u);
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
  ASSERT_TRUE(camera->Start(window, kPreview));
  EXPECT_EQ(camera->GetFrame(160, 120), nullptr);
  EXPECT_TRUE(server.WaitForEvents("GET /showimg_pda.cgi?cam=1 403 no-session"));
}

TEST_F(IPCamera, APictureLargerThanOneReadDecodesWhole) {
  SKIP_WITHOUT_VTEST();
  ASSERT_GT(std::filesystem::file_size(testpictures::VtestFolder() / "0001.jpg"), 60000u);
  RunningCamera server(RecordedFrames());
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  ASSERT_TRUE(camera->Start(window, kPreview));
  const auto picture = camera->GetFrame(768, 576);
  ASSERT_TRUE(picture);
  const auto whole = imaging::LoadJpegFile(testpictures::VtestFolder() / "0001.jpg");
  ASSERT_TRUE(whole);
  EXPECT_TRUE(SamePixels(*picture, *whole));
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
    ASSERT_TRUE(camera->Start(window, kPreview));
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
    ASSERT_TRUE(camera->Start(window, kPreview));
    for (int request = 0; request < 3; ++request) {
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
    ASSERT_TRUE(camera->Start(window, kPreview));
    const bool followed = redirects <= 5;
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
  ASSERT_TRUE(camera->Start(window, kPreview));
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
  ASSERT_TRUE(camera->Start(window, kPreview));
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
  ASSERT_TRUE(camera->Start(window, kPreview));
  ASSERT_TRUE(timers.Tick());
  ASSERT_TRUE(Shown());
  EXPECT_FALSE(IsNoVideo(*AsPicture(*Shown())));
  ASSERT_TRUE(WaitUntil([&] { return server.service.Down(); }));
  ASSERT_TRUE(timers.Tick());
  ASSERT_TRUE(Shown());
  EXPECT_TRUE(IsNoVideo(*AsPicture(*Shown())));
  const auto phoneFrame = camera->GetFrame(176, 144);
  ASSERT_TRUE(phoneFrame);
  EXPECT_TRUE(IsNoVideo(*phoneFrame));
}

TEST_F(IPCamera, RunOffAndOnStartsANewPollingThreadWithoutANewLogin) {
  RunningCamera server;
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  ASSERT_TRUE(camera->Start(window, kPreview));
  ASSERT_TRUE(timers.Tick());
  EXPECT_EQ(camera->Run(false), S_OK);
  EXPECT_EQ(camera->m_state, kCameraStopped);
  EXPECT_EQ(timers.Waiting(), 0);
  EXPECT_EQ(camera->Run(true), S_OK);
  EXPECT_EQ(camera->Run(true), S_OK);  // running already: nothing happens
  EXPECT_EQ(camera->m_state, kCameraRunning);
  EXPECT_EQ(camera->PollThreadsStarted(), 2);
  EXPECT_EQ(timers.Made(), 2);
  ASSERT_TRUE(timers.Tick());
  EXPECT_EQ(server.service.Logins(), 1u);
  EXPECT_TRUE(server.WaitForEvents("GET /showimg_pda.cgi?cam=1 200", 2));
}

// A network camera goes full screen as a local one does: the window of template 190 starts with
// the preview's picture and takes the polled pictures while it is shown, the preview takes them
// again once it is left. A stopped camera refuses, and Close takes the window away.
TEST_F(IPCamera, GoesFullScreenAsALocalCameraDoes) {
  RunningCamera server;
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  ASSERT_TRUE(camera->Start(window, kPreview));
  ASSERT_TRUE(timers.Tick());
  const auto inPreview = Shown();
  ASSERT_TRUE(inPreview);
  EXPECT_EQ(camera->FullScreenWindow(), nullptr);

  camera->ToggleFullScreen();
  CFullScreenWindow* full = camera->FullScreenWindow();
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->IsWindowVisible());
  EXPECT_TRUE(full->Template()->windowStyle & resources::window_style::kFullScreen);
  const auto fullScreenShows = [&] { return full->Item(CFullScreenWindow::kPicture).GetPicture(); };
  EXPECT_EQ(fullScreenShows().image, inPreview);  // at once, not a poll later
  ASSERT_TRUE(timers.Tick());
  EXPECT_NE(fullScreenShows().image, inPreview);
  EXPECT_TRUE(fullScreenShows().stretch);
  EXPECT_EQ(Shown(), inPreview);

  camera->ToggleFullScreen();
  EXPECT_FALSE(full->IsWindowVisible());
  const auto lastFullScreen = fullScreenShows().image;
  ASSERT_TRUE(timers.Tick());
  EXPECT_NE(Shown(), inPreview);
  EXPECT_EQ(fullScreenShows().image, lastFullScreen);

  camera->Run(false);
  EXPECT_EQ(camera->SetFullScreen(true), E_FAIL);
  EXPECT_FALSE(full->IsWindowVisible());
  EXPECT_EQ(camera->SetFullScreen(false), S_OK);
  camera->Close();
  EXPECT_EQ(camera->FullScreenWindow(), nullptr);
}

TEST_F(IPCamera, CloseEndsThePollingThreadAtOnceEvenInTheMiddleOfAReply) {
  IpCamOptions options;
  options.fault = Fault::kSlow;
  RunningCamera server(options);
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  ASSERT_TRUE(camera->Start(window, kPreview));
  // The tick starts a reply that drips for a minute; Close must not wait for it.
  ASSERT_TRUE(timers.Fire());
  ASSERT_TRUE(WaitUntil([&] { return server.service.PictureRequests() == 1; }));
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    camera->Close();
    closed = true;
  });
  // Well below the request's own five-second bound.
  EXPECT_TRUE(WaitUntil([&] { return closed.load(); }, 2000));
  closer.join();
  EXPECT_EQ(camera->m_state, kCameraStopped);
  EXPECT_EQ(timers.Waiting(), 0);
}

TEST_F(IPCamera, ConcurrentCallersAllGetFreshPictures) {
  RunningCamera server;
  ASSERT_EQ(server.Start(), "");
  auto camera = Make(SettingsFor(server));
  ASSERT_TRUE(camera->Start(window, kPreview));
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
  EXPECT_LE(server.service.PictureRequests(), static_cast<std::uint64_t>(kThreads * kCalls));
}

}  // namespace

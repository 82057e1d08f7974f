#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "capture/ds_capture_device.h"
#include "capture/no_video_frame.h"
#include "imaging/thumbnail.h"
#include "resources/dialog_template.h"
#include "resources/resource_ids.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/scripted_video_devices.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/wait_until.h"
#include "ui/scripted_renderer.h"

namespace {

using Step = ScriptedVideoDevices::Step;
using testsupport::WaitUntil;

constexpr int kPreview = 1301;

bool SamePicture(const imaging::Picture* a, const imaging::Picture* b) {
  return a && b && a->Width() == b->Width() && a->Height() == b->Height() &&
         std::memcmp(a->Bits(), b->Bits(), a->ByteCount()) == 0;
}

bool IsNoVideo(const imaging::Picture* picture, int width, int height) {
  const auto expected = NoVideoFrame(width, height);
  return SamePicture(picture, expected.get());
}

// The window the previews sit in; it counts what the full-screen window hands on to it.
class PreviewWindow final : public ui::Dialog {
 public:
  PreviewWindow() : ui::Dialog(resources::IDD_MAIN_WINDOW) {
    Messages().OnControl(ui::STN_DBLCLK, kPreview, kPreview, [this](int) { ++doubleClicks; });
  }
  int enters = 0, escapes = 0, doubleClicks = 0;

 protected:
  void OnOK() override { ++enters; }
  void OnCancel() override { ++escapes; }
};

class DSCaptureDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(window.Create()); }

  int AddDevice(ScriptedVideoDevices::Device device = {}) {
    device.node.card = "Scripted Cam";
    device.node.busInfo = "usb-test-1";
    device.node.deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    return devices.AddDevice(std::move(device));
  }
  VideoNode Node(int index) {
    std::vector<VideoNode> nodes;
    devices.Enumerate(nodes);
    return nodes.at(static_cast<std::size_t>(index));
  }
  std::unique_ptr<CDSCaptureDevice> Build(int index, HRESULT& hr,
                                          CDSCaptureDevice::ThreadStarter starter = CDSCaptureDevice::StartThread) {
    auto camera = std::make_unique<CDSCaptureDevice>(devices, std::move(starter));
    hr = camera->BuildGraph(Node(index), 0, &window, kPreview);
    return camera;
  }
  std::unique_ptr<CDSCaptureDevice> BuildRunning(int index) {
    HRESULT hr = E_FAIL;
    auto camera = Build(index, hr);
    EXPECT_EQ(hr, S_OK);
    return camera;
  }
  // The first frame is always drawn, so a picture in the preview means a sample is kept.
  bool PreviewShowsAFrame(ui::Dialog& target, int id) {
    return WaitUntil([&] { return target.Item(id).GetPicture().stretch; });
  }

  ui::ScriptedRenderer renderer;
  testsupport::RecordingMessageBoxes boxes;
  ScriptedVideoDevices devices;
  PreviewWindow window;
};

TEST_F(DSCaptureDeviceTest, ADeviceWithNoFrameYetGivesNoVideoWithoutAMessage) {
  AddDevice();
  auto camera = BuildRunning(0);
  EXPECT_EQ(camera->m_state, kCameraRunning);
  const auto picture = camera->GetFrame(176, 144);
  EXPECT_TRUE(IsNoVideo(picture.get(), 176, 144));
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(DSCaptureDeviceTest, GetFrameIsTheLatestFrameScaled) {
  SKIP_WITHOUT_VTEST();
  ScriptedVideoDevices::Device device;
  device.width = 768;
  device.height = 576;
  device.pictures = {testpictures::VtestFrame(1, 768, 576), testpictures::VtestFrame(2, 768, 576)};
  AddDevice(device);
  auto camera = BuildRunning(0);
  devices.Deliver(0, 2);
  ASSERT_TRUE(WaitUntil([&] { return devices.FramesDequeued(0) == 2; }));
  const auto expected = imaging::Thumbnail(*imaging::Thumbnail(*device.pictures[1], 768, 576), 320, 240);
  // The second frame's copy may still be on its way once it is dequeued.
  ASSERT_TRUE(WaitUntil([&] { return SamePicture(camera->GetFrame(320, 240).get(), expected.get()); }));
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(DSCaptureDeviceTest, SixHundredFortyByFourHundredEightyIsPreferredWhereOffered) {
  struct Case {
    int width, height;
    std::vector<std::pair<int, int>> offered;
    int expectedWidth, expectedHeight;
  };
  const Case cases[] = {
      {1280, 720, {{640, 480}, {320, 240}}, 640, 480},
      {1280, 720, {{320, 240}}, 1280, 720},
      {640, 480, {}, 640, 480},
      {352, 288, {}, 352, 288},
  };
  for (const Case& c : cases) {
    ScriptedVideoDevices::Device device;
    device.width = c.width;
    device.height = c.height;
    device.sizes = c.offered;
    const int index = AddDevice(device);
    HRESULT hr = E_FAIL;
    auto camera = Build(index, hr);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(camera->Width(), c.expectedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(camera->Height(), c.expectedHeight) << c.width << "x" << c.height;
    EXPECT_EQ(camera->PixelFormat(), static_cast<std::uint32_t>(V4L2_PIX_FMT_BGR24));
  }
}

TEST_F(DSCaptureDeviceTest, YuyvFramesArriveConvertedToBgr) {
  SKIP_WITHOUT_VTEST();
  ScriptedVideoDevices::Device device;
  device.ownFormat = V4L2_PIX_FMT_YUYV;
  device.pictures = {testpictures::VtestFrame(10, 640, 480)};
  AddDevice(device);
  auto camera = BuildRunning(0);
  ASSERT_EQ(camera->PixelFormat(), static_cast<std::uint32_t>(V4L2_PIX_FMT_BGR24));
  devices.Deliver(0);
  ASSERT_TRUE(PreviewShowsAFrame(window, kPreview));
  const auto picture = camera->GetFrame(640, 480);
  ASSERT_NE(picture, nullptr);
  // Chroma is shared by two pixels in YUYV: close to the source, not equal.
  EXPECT_GT(testpictures::Psnr(*device.pictures[0], *picture), 30.0);
}

TEST_F(DSCaptureDeviceTest, AFormatOtherThanBgr24IsWrongFormatOnceFramesArrive) {
  ScriptedVideoDevices::Device device;
  device.ownFormat = V4L2_PIX_FMT_YUYV;
  device.converts = false;
  AddDevice(device);
  auto camera = BuildRunning(0);
  EXPECT_TRUE(IsNoVideo(camera->GetFrame(176, 144).get(), 176, 144));
  EXPECT_EQ(boxes.Count(), 0u);
  devices.Deliver(0);
  ASSERT_TRUE(WaitUntil([&] { return camera->GetFrame(176, 144) == nullptr; }));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "Wrong format.");
  EXPECT_EQ(boxes.Shown()[0].caption, "Orvelo Server Message");
}

struct StepFailure {
  Step step;
  int error;
  HRESULT expected;
  const char* message;  // nullptr: no message
};

TEST_F(DSCaptureDeviceTest, EachBuildStepFailsWithItsMessageAndReleasesTheDevice) {
  const StepFailure cases[] = {
      {Step::Open, EBUSY, VFW_E_NO_CAPTURE_HARDWARE, nullptr},
      {Step::Open, EACCES, static_cast<HRESULT>(0x8007000D),
       "Couldn't add the capture filter to the graph!  hr=0x8007000d\r\n\r\n"
       "If you have a working video capture device, please make sure\r\n"
       "that it is connected and is not being used by another application.\r\n\r\n"},
      {Step::SetFormat, EINVAL, static_cast<HRESULT>(0x80070016), "Couldn't set the media type.  hr=0x80070016\r\n"},
      {Step::SetFormat, EBUSY, VFW_E_NO_CAPTURE_HARDWARE, nullptr},
      {Step::RequestBuffers, ENOMEM, static_cast<HRESULT>(0x8007000C),
       "Error setting sample grabber buffer.  hr=0x8007000c\r\n"},
      {Step::RequestBuffers, EBUSY, VFW_E_NO_CAPTURE_HARDWARE, nullptr},
      {Step::QueryBuffer, EINVAL, static_cast<HRESULT>(0x80070016),
       "Error setting sample grabber buffer.  hr=0x80070016\r\n"},
      {Step::Map, ENOMEM, static_cast<HRESULT>(0x8007000C), "Error setting sample grabber buffer.  hr=0x8007000c\r\n"},
      {Step::QueueBuffer, EIO, static_cast<HRESULT>(0x80070005), "Couldn't run the graph!  hr=0x80070005"},
      {Step::StreamOn, ENOSPC, static_cast<HRESULT>(0x8007001C), "Couldn't run the graph!  hr=0x8007001c"},
  };
  for (const StepFailure& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.step));
    ScriptedVideoDevices::Device device;
    device.failures[c.step] = c.error;
    const int index = AddDevice(device);
    const std::size_t before = boxes.Count();
    HRESULT hr = S_OK;
    auto camera = Build(index, hr);
    EXPECT_EQ(hr, c.expected);
    if (c.message) {
      ASSERT_EQ(boxes.Count(), before + 1);
      EXPECT_EQ(boxes.Shown().back().text, c.message);
    } else {
      EXPECT_EQ(boxes.Count(), before);
    }
    camera.reset();
    EXPECT_FALSE(devices.IsOpen(index));
  }
}

TEST_F(DSCaptureDeviceTest, TheCaptureThreadAndThePreviewStepsFailWithTheirMessages) {
  const auto failing = [](HRESULT hr) {
    return [hr](std::function<void(std::stop_token)>, platform::Thread&) { return hr; };
  };
  AddDevice();
  HRESULT hr = S_OK;
  auto camera = Build(0, hr, failing(platform::HresultFromErrno(EAGAIN)));
  EXPECT_EQ(hr, static_cast<HRESULT>(0x8007000B));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text,
            "Couldn't render the video capture stream.  hr=0x8007000b\r\n"
            "The capture device may already be in use by another application.\r\n\r\n");
  camera.reset();

  camera = Build(0, hr, failing(E_INVALIDARG));
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_EQ(boxes.Count(), 1u);
  camera.reset();

  window.DestroyWindow();
  camera = Build(0, hr);
  EXPECT_EQ(hr, E_FAIL);
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Shown()[1].text, "Couldn't initialize video window!  hr=0x80004005");
  camera.reset();
  EXPECT_FALSE(devices.IsOpen(0));
}

TEST_F(DSCaptureDeviceTest, EveryFrameIsDequeuedAndTheStreamStopsAndStartsAgain) {
  AddDevice();
  auto camera = BuildRunning(0);
  devices.Deliver(0, 20);
  ASSERT_TRUE(WaitUntil([&] { return devices.FramesDequeued(0) == 20; }));
  ASSERT_TRUE(PreviewShowsAFrame(window, kPreview));
  ASSERT_FALSE(IsNoVideo(camera->GetFrame(176, 144).get(), 176, 144));

  EXPECT_EQ(camera->Run(false), S_OK);
  EXPECT_EQ(camera->m_state, kCameraStopped);
  EXPECT_FALSE(devices.IsStreaming(0));
  EXPECT_TRUE(IsNoVideo(camera->GetFrame(176, 144).get(), 176, 144));

  EXPECT_EQ(camera->Run(true), S_OK);
  EXPECT_EQ(camera->Run(true), S_OK);  // already running: nothing happens
  EXPECT_TRUE(devices.IsStreaming(0));
  // Until the first frame of the new stream, no stale picture.
  EXPECT_TRUE(IsNoVideo(camera->GetFrame(176, 144).get(), 176, 144));
  devices.Deliver(0, 3);
  ASSERT_TRUE(WaitUntil([&] { return !IsNoVideo(camera->GetFrame(176, 144).get(), 176, 144); }));
}

TEST_F(DSCaptureDeviceTest, SetFullScreenOnAStoppedCameraFailsAndOffAlwaysSucceeds) {
  AddDevice();
  auto camera = BuildRunning(0);
  camera->Run(false);
  EXPECT_EQ(camera->SetFullScreen(true), E_FAIL);
  EXPECT_EQ(camera->FullScreenWindow(), nullptr);
  EXPECT_EQ(camera->SetFullScreen(false), S_OK);
  camera->Close();
  EXPECT_EQ(camera->SetFullScreen(false), S_OK);
}

TEST_F(DSCaptureDeviceTest, TheFullScreenWindowShowsTheLivePictureAndHandsTheUsersKeysOn) {
  AddDevice();
  auto camera = BuildRunning(0);
  ASSERT_EQ(camera->SetFullScreen(true), S_OK);
  CFullScreenWindow* full = camera->FullScreenWindow();
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->IsWindowVisible());
  EXPECT_TRUE(full->Template()->windowStyle & resources::window_style::kFullScreen);
  devices.Deliver(0);
  ASSERT_TRUE(PreviewShowsAFrame(*full, resources::IDC_FULL_SCREEN_PICTURE));
  EXPECT_FALSE(window.Item(kPreview).GetPicture().stretch);

  ui::ScriptedUser user = renderer.User(*full);
  EXPECT_TRUE(user.PressEscape());
  EXPECT_TRUE(user.PressEnter());
  EXPECT_TRUE(user.DoubleClick(resources::IDC_FULL_SCREEN_PICTURE));
  EXPECT_EQ(window.escapes, 1);
  EXPECT_EQ(window.enters, 1);
  EXPECT_EQ(window.doubleClicks, 1);

  EXPECT_EQ(camera->SetFullScreen(false), S_OK);
  EXPECT_FALSE(full->IsWindowVisible());
  camera->ToggleFullScreen();
  EXPECT_TRUE(full->IsWindowVisible());
  camera->ToggleFullScreen();
  EXPECT_FALSE(full->IsWindowVisible());
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(DSCaptureDeviceTest, ToggleFullScreenOnAClosedCameraTellsBothFailures) {
  AddDevice();
  auto camera = BuildRunning(0);
  camera->Close();
  camera->ToggleFullScreen();
  ASSERT_EQ(boxes.Count(), 2u);
  EXPECT_EQ(boxes.Shown()[0].text, "Failed to get fullscreen mode!  hr=0x80004005");
  EXPECT_EQ(boxes.Shown()[1].text, "Failed to switch fullscreen mode!  hr=0x80004005");
}

TEST_F(DSCaptureDeviceTest, ADeviceUnpluggedWhileRunningShowsNoVideoAndStillCloses) {
  AddDevice();
  auto camera = BuildRunning(0);
  devices.Deliver(0);
  ASSERT_TRUE(PreviewShowsAFrame(window, kPreview));
  devices.Unplug(0);
  ASSERT_TRUE(WaitUntil([&] { return IsNoVideo(camera->GetFrame(176, 144).get(), 176, 144); }));
  ASSERT_TRUE(WaitUntil([&] {
    const auto shown = window.Item(kPreview).GetPicture().image;
    return shown && shown->width == 326 && shown->height == 245;
  }));
  EXPECT_EQ(camera->SetFullScreen(true), S_OK);
  camera->Close();
  EXPECT_FALSE(camera->CaptureThreadRunning());
  EXPECT_FALSE(devices.IsOpen(0));
  EXPECT_EQ(boxes.Count(), 0u);
}

// A device that stays open but gives no frames (a stalled driver): once its picture is stale
// the preview shows NO VIDEO, as phones and the recorder get it, and the next frame is drawn
// at once.
TEST_F(DSCaptureDeviceTest, APreviewShowsNoVideoOnceTheDevicesPictureIsStale) {
  AddDevice();
  testsupport::VirtualClock clock;
  auto camera = std::make_unique<CDSCaptureDevice>(devices, CDSCaptureDevice::StartThread, clock);
  ASSERT_EQ(camera->BuildGraph(Node(0), 0, &window, kPreview), S_OK);
  const auto shownSize = [&] {
    const auto shown = window.Item(kPreview).GetPicture().image;
    return shown ? std::make_pair(shown->width, shown->height) : std::make_pair(0, 0);
  };
  const std::pair<int, int> noVideo{326, 245};
  devices.Deliver(0);
  ASSERT_TRUE(PreviewShowsAFrame(window, kPreview));
  const std::pair<int, int> live = shownSize();
  ASSERT_NE(live, noVideo);
  // The frame is published before it is drawn, so its age counts from before this.
  clock.AdvanceMs(FrameStore::kStaleAfterMs);
  ASSERT_TRUE(WaitUntil([&] { return shownSize() == noVideo; }));
  devices.Deliver(0);
  ASSERT_TRUE(WaitUntil([&] { return shownSize() == live; }));
  camera->Close();
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(DSCaptureDeviceTest, CloseEndsTheCaptureThreadWhileFramesFlow) {
  ScriptedVideoDevices::Device device;
  device.framesPerSecond = 500;
  AddDevice(device);
  auto camera = BuildRunning(0);
  ASSERT_TRUE(camera->SetFullScreen(true) == S_OK);
  ASSERT_TRUE(WaitUntil([&] { return devices.FramesDequeued(0) > 10; }));
  EXPECT_TRUE(camera->CaptureThreadRunning());
  camera->Close();
  EXPECT_FALSE(camera->CaptureThreadRunning());
  EXPECT_EQ(camera->m_state, kCameraStopped);
  EXPECT_FALSE(devices.IsOpen(0));
  EXPECT_EQ(camera->FullScreenWindow(), nullptr);
  EXPECT_TRUE(IsNoVideo(camera->GetFrame(176, 144).get(), 176, 144));
  camera->Close();
  camera.reset();
  EXPECT_EQ(devices.CallsAfterClose(), 0);
}

TEST_F(DSCaptureDeviceTest, GetFrameServesSeveralThreadsAtOnce) {
  ScriptedVideoDevices::Device device;
  device.framesPerSecond = 200;
  AddDevice(device);
  auto camera = BuildRunning(0);
  ASSERT_TRUE(PreviewShowsAFrame(window, kPreview));
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        const auto picture = camera->GetFrame(176, 144);
        if (!picture || picture->Width() != 176 || IsNoVideo(picture.get(), 176, 144)) ++bad;
      }
    });
  }
  for (auto& r : readers) r.join();
  EXPECT_EQ(bad, 0);
}

TEST(PreviewPacer, AtMostThirtyPicturesASecondWhateverTheDevicesRate) {
  struct Case {
    double framesPerSecond;
    double jitterUs;  // alternating early and late
    int expectedLow, expectedHigh;  // pictures drawn of one second of frames
  };
  const Case cases[] = {
      {30, 0, 30, 30}, {30, 2500, 30, 30}, {60, 0, 30, 30}, {120, 0, 30, 31}, {33, 0, 16, 30}, {15, 0, 15, 15},
  };
  for (const Case& c : cases) {
    PreviewPacer pacer;
    int drawn = 0;
    const int frames = static_cast<int>(c.framesPerSecond);
    for (int i = 0; i < frames; ++i) {
      const double jitter = (i % 2 == 0 ? -1 : 1) * c.jitterUs;
      if (pacer.Due(static_cast<std::int64_t>(i * 1e6 / c.framesPerSecond + jitter + 1e6))) ++drawn;
    }
    EXPECT_GE(drawn, c.expectedLow) << c.framesPerSecond << " fps";
    EXPECT_LE(drawn, c.expectedHigh) << c.framesPerSecond << " fps";
  }
}

TEST(PreviewBitmaps, ABitmapIsFilledAgainOnlyOnceNoWindowHoldsIt) {
  const auto picture = testpictures::Uniform(8, 6, 77);
  PreviewBitmaps pool;
  std::vector<std::shared_ptr<const resources::Bitmap>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(pool.Fill(*picture));
    ASSERT_NE(held.back(), nullptr);
    EXPECT_EQ(held.back()->pixels.size(), picture->ByteCount());
  }
  EXPECT_EQ(pool.Fill(*picture), nullptr);
  const resources::Bitmap* released = held[1].get();
  held[1].reset();
  const auto again = pool.Fill(*picture);
  EXPECT_EQ(again.get(), released);
}

}  // namespace

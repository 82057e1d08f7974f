#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <thread>

#include "capture/camera_table_builder.h"
#include "capture/ip_capture_device.h"
#include "capture/no_video_frame.h"
#include "resources/resource_ids.h"
#include "tests/imaging/test_pictures.h"
#include "tests/support/fake_camera.h"
#include "tests/support/listening_port.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/replay_capture_device.h"
#include "tests/support/scripted_video_devices.h"
#include "tests/support/silent_port.h"
#include "tests/support/wait_until.h"
#include "ui/scripted_renderer.h"

namespace {

using Step = ScriptedVideoDevices::Step;

constexpr std::uint32_t kCaptureCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;

class TestTable : public CameraTable {
 public:
  CCaptureDevice& Camera(int i) { return *m_cameras.at(static_cast<std::size_t>(i)); }
};

// What the table is filled from: the real main window template for the previews, an IP camera
// list the test fills, a motion sensitivity of 70.
struct Sources {
  Sources() : window(resources::IDD_MAIN_WINDOW) { window.Create(); }
  CameraSources Of() { return {list, 70, &window}; }

  ui::Dialog window;
  IPCameraList list;
};

IPCameraSettings IPCamera(std::string server, int port = 80) {
  IPCameraSettings s;
  s.server = std::move(server);
  s.port = port;
  s.loginURL = "/login.cgi";
  s.imageURL = "/showimg_pda.cgi";
  return s;
}


class CameraTableBuilderTest : public ::testing::Test {
 protected:
  CameraTableBuilderTest()
      : builder(table, owner.Of(), devices, [this](const IPCameraSettings& s, ui::Dialog* window, int previewId) {
          return MakeIPCamera(s, window, previewId);
        }) {}

  // The real camera for an entry on this machine, a fake one for the others.
  std::unique_ptr<CCaptureDevice> MakeIPCamera(const IPCameraSettings& s, ui::Dialog* window, int previewId) {
    EXPECT_EQ(window, &owner.window);
    ipPreviews.push_back(previewId);
    if (s.server == "127.0.0.1") return CIPCaptureDevice::Connect(s, window, previewId);
    auto camera = std::make_unique<testsupport::FakeCamera>();
    camera->Run(true);
    return camera;
  }

  int AddDevice(std::string card, std::string busInfo, std::map<Step, int> failures = {},
                std::uint32_t caps = kCaptureCaps) {
    ScriptedVideoDevices::Device device;
    device.node.card = std::move(card);
    device.node.busInfo = std::move(busInfo);
    device.node.queried = true;
    device.node.deviceCaps = caps;
    device.failures = std::move(failures);
    return devices.AddDevice(std::move(device));
  }

  // The local devices the discovery opened, or "none listed" when the system listed none.
  std::vector<std::string> Opened() {
    const auto& opened = builder.OpenedDevices();
    return opened ? *opened : std::vector<std::string>{"none listed"};
  }
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Shown()) texts.push_back(b.text);
    return texts;
  }

  ui::ScriptedRenderer renderer;
  testsupport::RecordingMessageBoxes boxes;
  ScriptedVideoDevices devices;
  Sources owner;
  TestTable table;
  std::vector<int> ipPreviews;
  CameraTableBuilder builder;
};

TEST_F(CameraTableBuilderTest, NoDeviceAndNoIPCameraTellsTheUserAndListsNoDevice) {
  // A metadata node is not a camera.
  AddDevice("Meta", "usb-1", {}, V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING);
  EXPECT_EQ(builder.InitCameras(), E_FAIL);
  ASSERT_EQ(boxes.Count(), 1u);
  const auto box = boxes.Shown()[0];
  EXPECT_EQ(box.caption, "No Video Capture Hardware");
  EXPECT_EQ(box.icon, platform::MessageIcon::Information);
  EXPECT_EQ(box.text,
            "No video capture device was detected.\r\n\r\n"
            "This server requires a video capture device, such as a USB WebCam,\r\n"
            "to be installed and working properly.");
  EXPECT_EQ(table.CameraCount(), 0);
  EXPECT_EQ(Opened(), std::vector<std::string>{"none listed"});
  EXPECT_FALSE(devices.IsOpen(0));
}

// A network camera that cannot be reached keeps its place: the one after it stays camera 1, with
// its preview and its name (and so its "Enable Recording" box). The camera itself tells the user,
// once.
TEST_F(CameraTableBuilderTest, AnIPCameraThatCannotBeReachedKeepsItsPlace) {
  owner.list.AddIPCamera(IPCamera("127.0.0.1", testsupport::FreeLoopbackPort()));
  owner.list.AddIPCamera(IPCamera("cam.example", 8080));
  EXPECT_EQ(builder.InitCameras(), S_OK);
  ASSERT_EQ(table.CameraCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(table.Camera(i).m_name, "IP CAMERA #" + std::to_string(i + 1));
    EXPECT_EQ(table.Camera(i).m_motionSensitivity, 70);
    EXPECT_FLOAT_EQ(table.Camera(i).m_motionBaseThreshold, 0.03f);
  }
  EXPECT_TRUE(dynamic_cast<CIPCaptureDevice*>(&table.Camera(0)));
  EXPECT_EQ(ipPreviews, (std::vector<int>{1301, 1302}));
  ASSERT_TRUE(boxes.WaitForCount(1));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Can not connect to IP camera at server: 127.0.0.1 port number: " +
                                                 std::to_string(owner.list[0].port)});
  EXPECT_EQ(table.StoreOf(0)->Take().picture, SharedNoVideoBitmap());
  builder.StopDevices();
}

// Six cameras whose logins are taken and never answered: the table is filled at once, and the
// six logins wait at the camera side by side.
TEST_F(CameraTableBuilderTest, FillingTheTableWaitsForNoCamerasLogin) {
  testsupport::SilentPort silent;
  ASSERT_TRUE(silent.Open());
  for (int i = 0; i < resources::kCameras; ++i) owner.list.AddIPCamera(IPCamera("127.0.0.1", silent.Port()));
  CameraTableBuilder real(table, owner.Of(), devices, CIPCaptureDevice::Connect);
  EXPECT_EQ(real.InitCameras(), S_OK);
  EXPECT_EQ(table.CameraCount(), resources::kCameras);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return silent.Waiting("GET /login.cgi") == resources::kCameras; }));
  real.StopDevices();
}

TEST_F(CameraTableBuilderTest, ThreeIPCamerasLeaveRoomForOneLocalDevice) {
  for (const char* server : {"a", "b", "c"}) owner.list.AddIPCamera(IPCamera(server));
  AddDevice("First Cam", "usb-1");
  AddDevice("Second Cam", "usb-2");
  EXPECT_EQ(builder.InitCameras(), S_OK);
  ASSERT_EQ(table.CameraCount(), 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table.Camera(i).m_name, "IP CAMERA #" + std::to_string(i + 1));
  EXPECT_EQ(ipPreviews, (std::vector<int>{1301, 1302, 1303}));
  CCaptureDevice& local = table.Camera(3);
  EXPECT_EQ(local.m_name, "usb-1|First Cam");
  EXPECT_EQ(local.m_motionSensitivity, 70);
  EXPECT_FLOAT_EQ(local.m_motionBaseThreshold, 0.03f);
  EXPECT_EQ(local.m_state, kCameraRunning);
  EXPECT_TRUE(devices.IsOpen(0));
  EXPECT_FALSE(devices.IsOpen(1));
  EXPECT_EQ(Opened(), std::vector<std::string>{"First Cam"});
  EXPECT_EQ(boxes.Count(), 0u);
  builder.StopDevices();
  EXPECT_FALSE(devices.IsOpen(0));
}

TEST_F(CameraTableBuilderTest, ABusyDeviceIsReportedUnlessItHasNoPathOrIsOneOfOurs) {
  struct Case {
    const char* name;
    std::string busInfo;
    Step step;
    bool secondNodeOfTheFirstDevice;
    bool warned;
  };
  const Case cases[] = {
      {"busy at open", "usb-3", Step::Open, false, true},
      {"busy when its format is set", "usb-3", Step::SetFormat, false, true},
      {"busy when its buffers are asked for", "usb-3", Step::RequestBuffers, false, true},
      {"busy without a path", "", Step::Open, false, false},
      {"a second node of a device already open", "usb-1", Step::Open, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedVideoDevices scripted;
    TestTable cameras;
    CameraTableBuilder discovery(cameras, owner.Of(), scripted, {});
    const std::size_t before = boxes.Count();
    ScriptedVideoDevices::Device first, busy;
    first.node = {"", 0, true, "Cam A", "", "usb-1", kCaptureCaps};
    busy.node = {"", 0, true, c.secondNodeOfTheFirstDevice ? "Cam A" : "Cam B", "", c.busInfo, kCaptureCaps};
    busy.failures[c.step] = EBUSY;
    scripted.AddDevice(first);
    scripted.AddDevice(busy);
    EXPECT_EQ(discovery.DiscoverCaptureDevices(), S_OK);
    EXPECT_EQ(cameras.CameraCount(), 1);
    const auto shown = boxes.Shown();
    ASSERT_EQ(shown.size(), before + (c.warned ? 1 : 0));
    if (c.warned) {
      EXPECT_EQ(shown.back().text, "WARNING: Cam B device is already used by another application!");
      EXPECT_EQ(shown.back().icon, platform::MessageIcon::Information);
    }
    cameras.StopDevices();
  }
}

TEST_F(CameraTableBuilderTest, AFailingDeviceIsToldAndSkipped) {
  AddDevice("Broken Cam", "usb-1", {{Step::Open, EACCES}});
  AddDevice("Good Cam", "usb-2");
  EXPECT_EQ(builder.InitCameras(), S_OK);
  ASSERT_EQ(table.CameraCount(), 1);
  EXPECT_EQ(table.Camera(0).m_name, "usb-2|Good Cam");
  const auto texts = BoxTexts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].rfind("Couldn't add the capture filter to the graph!  hr=0x8007000d", 0), 0u);
  EXPECT_EQ(texts[1], "Could not initialize Broken Cam device!  hr=0x8007000d");
  EXPECT_EQ(Opened(), std::vector<std::string>{"Good Cam"});
}

TEST_F(CameraTableBuilderTest, ADeviceWithoutACardNameIsListedUnderItsNodeName) {
  ScriptedVideoDevices::Device unnamed, nameless, unreadable;
  unnamed.node = {"", 0, true, "", "UVC Camera (046d:0825)", "usb-1", kCaptureCaps};
  nameless.node = {"", 0, true, "", "", "usb-2", kCaptureCaps};
  unreadable.node = {"", 0, false, "", "", "", 0};
  devices.AddDevice(nameless);
  devices.AddDevice(unreadable);
  devices.AddDevice(unnamed);
  EXPECT_EQ(builder.InitCameras(), S_OK);
  ASSERT_EQ(table.CameraCount(), 1);
  EXPECT_EQ(Opened(), std::vector<std::string>{"UVC Camera (046d:0825)"});
  EXPECT_FALSE(devices.IsOpen(0));
  EXPECT_FALSE(devices.IsOpen(1));
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CameraTableBuilderTest, NodesThatCannotBeListedEndTheDiscovery) {
  devices.FailEnumerate(EACCES);
  EXPECT_EQ(builder.InitCameras(), static_cast<HRESULT>(0x8007000D));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Couldn't create class enumerator!  hr=0x8007000d",
                                                  boxes.Shown().at(1).text}));
  EXPECT_EQ(boxes.Shown()[1].caption, "No Video Capture Hardware");
}

TEST_F(CameraTableBuilderTest, RebuildingReplacesTheCamerasAndTheOpenedDevices) {
  owner.list.AddIPCamera(IPCamera("a"));
  AddDevice("Cam", "usb-1");
  EXPECT_EQ(builder.InitCameras(), S_OK);
  owner.list.RemoveIPCamera(0);
  builder.RebuildCameras();
  ASSERT_EQ(table.CameraCount(), 1);
  EXPECT_EQ(table.Camera(0).m_name, "usb-1|Cam");
  EXPECT_EQ(Opened(), std::vector<std::string>{"Cam"});
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CameraTableBuilderTest, WithoutAMakerOfIPCamerasNoneIsConnectedOrReported) {
  owner.list.AddIPCamera(IPCamera("a"));
  AddDevice("Cam", "usb-1");
  CameraTableBuilder localOnly(table, owner.Of(), devices, {});
  EXPECT_EQ(localOnly.InitCameras(), S_OK);
  ASSERT_EQ(table.CameraCount(), 1);
  EXPECT_EQ(table.Camera(0).m_name, "usb-1|Cam");
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(CameraTableBuilderTest, MoreIPCamerasThanTheTableHoldsAreNotConnected) {
  for (int i = 0; i < 8; ++i) owner.list.AddIPCamera(IPCamera("cam" + std::to_string(i)));
  EXPECT_EQ(builder.InitCameras(), S_OK);
  EXPECT_EQ(table.CameraCount(), resources::kCameras);
  EXPECT_EQ(ipPreviews.size(), 6u);
  EXPECT_EQ(table.Camera(5).m_name, "IP CAMERA #6");
}

TEST_F(CameraTableBuilderTest, LinkThreadsKeepReadingWhileTheTableIsRebuilt) {
  auto replaying = [](const IPCameraSettings&, ui::Dialog*, int) -> std::unique_ptr<CCaptureDevice> {
    std::vector<std::unique_ptr<imaging::Picture>> pictures;
    pictures.push_back(testpictures::Uniform(64, 48, 90));
    auto camera = std::make_unique<CReplayCaptureDevice>(std::move(pictures));
    camera->Run(true);
    return camera;
  };
  CameraTableBuilder replayBuilder(table, owner.Of(), devices, replaying);
  owner.list.AddIPCamera(IPCamera("a"));
  owner.list.AddIPCamera(IPCamera("b"));
  AddDevice("Cam", "usb-1");
  replayBuilder.InitCameras();
  std::atomic<bool> done{false};
  std::atomic<int> missing{0};
  std::vector<std::thread> links;
  for (int t = 0; t < 3; ++t) {
    links.emplace_back([&, t] {
      while (!done) {
        const auto picture = table.GetCameraFrame(t, 32, 24);
        if (!picture || picture->Width() != 32) ++missing;
      }
    });
  }
  for (int i = 0; i < 8; ++i) replayBuilder.RebuildCameras();
  done = true;
  for (auto& link : links) link.join();
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(table.CameraCount(), 3);
}

}  // namespace

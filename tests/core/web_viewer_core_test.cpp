// The web viewer as the server core serves it: on from the start while the settings say so, on
// its port, moved, turned off and ended with the core; a password change ends its sessions at
// once; its viewers see the core's cameras and ask for their recording.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/server_core.h"
#include "imaging/frame_decoder.h"
#include "link/wire_codec.h"
#include "tests/core/recorded_events.h"
#include "tests/imaging/test_pictures.h"
#include "tests/shell/direct_mode_store.h"
#include "tests/support/fake_camera.h"
#include "tests/support/loopback_client.h"
#include "tests/support/recording_message_boxes.h"
#include "tests/support/scripted_video_devices.h"
#include "tests/support/temp_config_home.h"
#include "tests/support/wait_until.h"
#include "tests/web/web_client.h"

namespace {

using nlohmann::json;

// A port nothing listens on now.
std::uint16_t FreePort() {
  testsupport::LoopbackListener probe;
  return probe.Listen(platform::kLoopbackAddress);
}

class WebViewerCore : public ::testing::Test {
 protected:
  // The store's record with the web viewer on `port` (off for 0).
  void Store(std::uint16_t port) {
    ServerSettings stored = shelltest::DirectModeSettings(RecordingCameraSet());
    stored.ServerPassword = "core pw";
    stored.Location = "Core Site";
    stored.RecordingPath = home.Path() + "/rec/";
    stored.WebViewerEnabled = port != 0;
    stored.WebViewerPort = port == 0 ? 8443 : port;
    ASSERT_TRUE(::SaveSettings(stored, shelltest::IPCamerasNamed({"cam-0", "cam-1"})));
    core.m_devices = &noLocalDevices;
    core.m_ipCameraFactory = [this](const IPCameraSettings& settings, ui::Dialog*, int) {
      auto camera = std::make_unique<testsupport::FakeCamera>(std::vector<int>{settings.server == "cam-1" ? 90 : 40});
      camera->Run(true);
      return std::unique_ptr<CCaptureDevice>(std::move(camera));
    };
    core.Server().m_listenAddress = [] { return platform::kLoopbackAddress; };
    core.m_webViewerAddress = platform::kLoopbackAddress;
    core.m_webViewerFolder = home.Path();
  }
  void Start() {
    ASSERT_TRUE(core.LoadSettings({}));
    core.Start();
  }
  // A client that trusts the web viewer's own authority, on the port it serves.
  webtest::WebClient Client() {
    web::WebEndpoint* viewer = core.WebViewer();
    return webtest::WebClient(viewer ? viewer->Port() : 0, viewer ? viewer->Identity().caPem : std::string());
  }

  testsupport::TempConfigHome home;
  testsupport::RecordingMessageBoxes boxes;
  coretest::RecordedEvents events;
  ScriptedVideoDevices noLocalDevices;
  CServerCore core{events};
};

// Off by default; on from the start when set, on its port; moved and turned off by a change of
// the settings; the core's stop ends it.
TEST_F(WebViewerCore, FollowsItsTwoSettings) {
  Store(0);
  Start();
  EXPECT_EQ(core.WebViewer(), nullptr);

  const std::uint16_t first = FreePort();
  ASSERT_TRUE(core.ChangeSettings([&](ServerSettings& s) {
    s.WebViewerEnabled = true;
    s.WebViewerPort = first;
  }));
  ASSERT_NE(core.WebViewer(), nullptr);
  EXPECT_EQ(core.WebViewer()->Port(), first);
  EXPECT_EQ(Client().Get("/ca.crt").status, 200);

  const std::uint16_t second = FreePort();
  ASSERT_TRUE(core.ChangeSettings([&](ServerSettings& s) { s.WebViewerPort = second; }));
  ASSERT_NE(core.WebViewer(), nullptr);
  EXPECT_EQ(core.WebViewer()->Port(), second);
  EXPECT_EQ(webtest::WebClient(first, core.WebViewer()->Identity().caPem).Get("/ca.crt").status, 0);

  ASSERT_TRUE(core.ChangeSettings([](ServerSettings& s) { s.WebViewerEnabled = false; }));
  EXPECT_EQ(core.WebViewer(), nullptr);
  ASSERT_TRUE(core.ChangeSettings([](ServerSettings& s) { s.WebViewerEnabled = true; }));
  EXPECT_NE(core.WebViewer(), nullptr);
  core.Stop();
  EXPECT_EQ(core.WebViewer(), nullptr);
  EXPECT_TRUE(events.Lines("message").empty());
}

// Settings read again from the store (the service's reload) turn it on and off as a change does,
// and a viewer's recording request afterwards leaves it serving.
TEST_F(WebViewerCore, FollowsTheStoreReadAgain) {
  Store(0);
  Start();
  ASSERT_EQ(core.WebViewer(), nullptr);

  ServerSettings stored = *core.Settings();
  stored.WebViewerEnabled = true;
  stored.WebViewerPort = FreePort();
  ASSERT_TRUE(::SaveSettings(stored, *core.IPCameras()));
  ASSERT_TRUE(core.LoadSettings({}));
  ASSERT_NE(core.WebViewer(), nullptr);
  EXPECT_EQ(core.WebViewer()->Port(), stored.WebViewerPort);

  webtest::WebClient client = Client();
  webtest::ViewerClient viewer;
  ASSERT_TRUE(viewer.Connect(client, client.LogIn("core pw"), client.Origin()));
  viewer.SendText(R"({"cmd":"record","camera":0})");
  std::optional<std::string> answer;
  while ((answer = viewer.ReadText()) && json::parse(*answer).count("recording") == 0) {
  }
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::parse(*answer), json::parse(R"({"camera":0,"recording":true})"));
  EXPECT_NE(core.WebViewer(), nullptr);
  viewer.Close();

  stored.WebViewerEnabled = false;
  ASSERT_TRUE(::SaveSettings(stored, *core.IPCameras()));
  ASSERT_TRUE(core.LoadSettings({}));
  EXPECT_EQ(core.WebViewer(), nullptr);
  core.Stop();
}

// A port taken by another program is reported, and the rest of the server serves all the same.
TEST_F(WebViewerCore, APortInUseIsReported) {
  testsupport::LoopbackListener other;
  const std::uint16_t port = other.Listen(platform::kLoopbackAddress);
  Store(port);
  Start();
  EXPECT_EQ(core.WebViewer(), nullptr);
  const auto messages = events.Lines("message");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "message The web viewer cannot listen on port " + std::to_string(port) +
                             ": Address already in use.");
  EXPECT_FALSE(core.Server().m_serverStopped);
}

// A new server password ends every session of the web viewer at once.
TEST_F(WebViewerCore, APasswordChangeEndsItsSessions) {
  Store(FreePort());
  Start();
  webtest::WebClient client = Client();
  const std::string cookie = client.LogIn("core pw");
  ASSERT_FALSE(cookie.empty());
  EXPECT_EQ(client.Get("/", {{"Cookie", "orvelo_session=" + cookie}}).status, 200);
  ASSERT_TRUE(core.ChangeSettings([](ServerSettings& s) { s.ServerPassword = "new pw"; }));
  EXPECT_EQ(client.Get("/", {{"Cookie", "orvelo_session=" + cookie}}).status, 401);
  EXPECT_FALSE(client.LogIn("new pw").empty());
}

// A viewer sees the core's site and cameras, gets camera 1's pictures from its store, and its
// recording request records that camera.
TEST_F(WebViewerCore, AViewerWatchesAndRecordsTheCoresCameras) {
  Store(FreePort());
  Start();
  webtest::WebClient client = Client();
  const std::string cookie = client.LogIn("core pw");
  webtest::ViewerClient viewer;
  ASSERT_TRUE(viewer.Connect(client, cookie, client.Origin()));
  const json hello = json::parse(viewer.ReadText().value_or("{}"));
  EXPECT_EQ(hello["site"], "Core Site");
  // Named as the main window names them.
  EXPECT_EQ(hello["cameras"], json::parse(R"([{"index":0,"name":"IP CAMERA #1","recording":false},
                                               {"index":1,"name":"IP CAMERA #2","recording":false}])"));

  viewer.SendText(R"({"cmd":"stream","camera":1,"width":176,"height":144})");
  std::optional<webtest::Message> message;
  while ((message = viewer.Read()) && message->text) {
  }
  ASSERT_TRUE(message);
  wire::BufferSource source({reinterpret_cast<const std::uint8_t*>(message->bytes.data()), message->bytes.size()});
  wire::ReferenceRecord reference;
  ASSERT_TRUE(wire::ReadReferenceRecord(source, false, reference));
  auto decoder = std::make_unique<FrameDecoder>();
  decoder->m_width = 176;
  decoder->m_height = 144;
  decoder->m_byteCount = 176 * 144 * 3;
  const auto picture = decoder->DecodeStartFrame(reference.body, reference.header);
  ASSERT_TRUE(picture);
  EXPECT_GE(testpictures::Psnr(*testpictures::Uniform(176, 144, 90), *picture), 30.0);

  viewer.SendText(R"({"cmd":"record","camera":1})");
  std::optional<std::string> answer;
  while ((answer = viewer.ReadText()) && json::parse(*answer).count("recording") == 0) {
  }
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::parse(*answer), json::parse(R"({"camera":1,"recording":true})"));
  EXPECT_TRUE(core.IsCameraRecording(1));
  viewer.Close();
  core.Stop();
}

}  // namespace

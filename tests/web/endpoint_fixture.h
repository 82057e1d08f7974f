// The web viewer's endpoint on loopback for one test, with a fake source of pictures, a fresh
// settings folder for its certificates and sessions, and a virtual clock for its log-in
// slow-down and the sessions' age.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/socket.h"
#include "tests/support/temp_folder.h"
#include "tests/support/virtual_clock.h"
#include "tests/web/fake_viewer_source.h"
#include "tests/web/web_client.h"
#include "web/web_endpoint.h"

namespace webtest {

inline constexpr const char* kPassword = "s3cret pass";

class EndpointTest : public ::testing::Test {
 protected:
  void SetUp() override { source.SetPassword(kPassword); }
  void TearDown() override {
    if (endpoint) endpoint->Stop();
  }

  // Starts the endpoint on 127.0.0.1 at a port the system chooses.
  void Start(int maxViewers = 16, std::uint32_t sendTimeoutMs = 20000) {
    web::EndpointOptions options;
    options.address = platform::kLoopbackAddress;
    options.port = 0;
    options.folder = folder.Path().string();
    options.maxViewers = maxViewers;
    options.sendTimeoutMs = sendTimeoutMs;
    options.clock = &clock;
    endpoint = std::make_unique<web::WebEndpoint>(source, options);
    std::string error;
    ASSERT_TRUE(endpoint->Start(error)) << error;
    client = std::make_unique<WebClient>(endpoint->Port(), endpoint->Identity().caPem);
  }

  // A viewer logged in and upgraded, its first message (the cameras) read.
  std::unique_ptr<ViewerClient> Viewer(nlohmann::json* hello = nullptr) {
    auto viewer = std::make_unique<ViewerClient>();
    const std::string cookie = client->LogIn(kPassword);
    EXPECT_FALSE(cookie.empty());
    EXPECT_TRUE(viewer->Connect(*client, cookie, client->Origin()));
    const std::optional<std::string> first = viewer->ReadText();
    EXPECT_TRUE(first.has_value());
    if (hello != nullptr && first) *hello = nlohmann::json::parse(*first);
    return viewer;
  }

  FakeViewerSource source;
  testsupport::TempFolder folder;
  testsupport::VirtualClock clock;
  std::unique_ptr<web::WebEndpoint> endpoint;
  std::unique_ptr<WebClient> client;
};

}  // namespace webtest

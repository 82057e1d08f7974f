#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "platform/http.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_client.h"

namespace {

using testsupport::ChildProcess;
using Args = std::vector<std::string>;

// The address and port of the "listening 127.0.0.1:PORT" line.
std::string EndpointIn(const std::string& line) { return line.substr(std::string("listening ").size()); }

TEST(IpCamProgram, HelpPrintsTheUsageAndSucceeds) {
  ChildProcess camera;
  ASSERT_TRUE(camera.Start(ORVELO_IPCAM_PROGRAM, {"--help"}));
  EXPECT_EQ(camera.Wait(), 0);
  const std::string out = camera.RestOfOutput();
  EXPECT_EQ(out.rfind("Usage: orvelo-ipcam ", 0), 0u) << out;
  EXPECT_NE(out.find("Exit status:"), std::string::npos);
  EXPECT_EQ(camera.Errors(), "");
}

TEST(IpCamProgram, FailuresExitWithTheirCodeAndSayWhy) {
  testsupport::LoopbackListener taken;
  const std::uint16_t port = taken.Listen(0x7F000001);
  ASSERT_NE(port, 0);
  const struct Case {
    Args args;
    int code;
    std::string error;
  } cases[] = {
      {{"--bogus"}, 2, "orvelo-ipcam: unknown option --bogus\nTry 'orvelo-ipcam --help'.\n"},
      {{"--status", "700"},
       2, "orvelo-ipcam: --status: \"700\" is not a status code (200 to 599)\nTry 'orvelo-ipcam --help'.\n"},
      {{"--folder", "/nonexistent/pictures"},
       1, "orvelo-ipcam: cannot list /nonexistent/pictures: No such file or directory\n"},
      {{"--port", std::to_string(port)},
       1, "orvelo-ipcam: cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use\n"},
  };
  for (const Case& c : cases) {
    ChildProcess camera;
    ASSERT_TRUE(camera.Start(ORVELO_IPCAM_PROGRAM, c.args));
    EXPECT_EQ(camera.Wait(), c.code);
    EXPECT_EQ(camera.Errors(), c.error);
    EXPECT_EQ(camera.RestOfOutput(), "");
  }
}

TEST(IpCamProgram, ReportsItsPortAndRequestsAndStopsOnASignal) {
  for (const int stopSignal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(stopSignal);
    ChildProcess camera;
    ASSERT_TRUE(camera.Start(ORVELO_IPCAM_PROGRAM, {"--size", "160x120"}));
    const std::optional<std::string> listening = camera.ReadLine();
    ASSERT_TRUE(listening);
    ASSERT_EQ(listening->rfind("listening 127.0.0.1:", 0), 0u) << *listening;
    {
      // Gone before the stop, so no idle connection of its own holds the camera up.
      platform::HttpClient client("test");
      EXPECT_EQ(client.Get("http://" + EndpointIn(*listening) + "/showimg_pda.cgi?cam=1").status, 200);
    }
    const std::optional<std::string> request = camera.ReadLine();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->rfind("GET /showimg_pda.cgi?cam=1 200 picture scene#", 0), 0u) << *request;
    camera.Signal(stopSignal);
    EXPECT_EQ(camera.Wait(), 0);
    EXPECT_EQ(camera.RestOfOutput(), stopSignal == SIGTERM ? "stopped on SIGTERM\n" : "stopped on SIGINT\n");
    EXPECT_EQ(camera.Errors(), "");
  }
}

TEST(IpCamProgram, Sigusr2MovesAHeldSceneToItsNextPicture) {
  ChildProcess camera;
  ASSERT_TRUE(camera.Start(ORVELO_IPCAM_PROGRAM, {"--size", "160x120", "--hold"}));
  const std::optional<std::string> listening = camera.ReadLine();
  ASSERT_TRUE(listening);
  const auto picture = [&] {
    platform::HttpClient client("test");
    EXPECT_EQ(client.Get("http://" + EndpointIn(*listening) + "/showimg_pda.cgi").status, 200);
    const std::optional<std::string> request = camera.ReadLine();
    return request ? request->substr(0, request->find(" no-session")) : std::string();
  };
  EXPECT_EQ(picture(), "GET /showimg_pda.cgi 200 picture scene#0");
  EXPECT_EQ(picture(), "GET /showimg_pda.cgi 200 picture scene#0");
  camera.Signal(SIGUSR2);
  EXPECT_EQ(camera.ReadLine(), "holding picture scene#1");
  EXPECT_EQ(picture(), "GET /showimg_pda.cgi 200 picture scene#1");
  camera.Signal(SIGTERM);
  EXPECT_EQ(camera.Wait(), 0);
}

TEST(IpCamProgram, GoingDownEndsTheProgram) {
  ChildProcess camera;
  ASSERT_TRUE(camera.Start(ORVELO_IPCAM_PROGRAM, {"--size", "160x120", "--down-after", "1"}));
  const std::optional<std::string> listening = camera.ReadLine();
  ASSERT_TRUE(listening);
  platform::HttpClient client("test");
  EXPECT_EQ(client.Get("http://" + EndpointIn(*listening) + "/showimg_pda.cgi").status, 200);
  EXPECT_EQ(camera.Wait(), 0);
  const std::string rest = camera.RestOfOutput();
  EXPECT_NE(rest.find("down after 1 pictures\n"), std::string::npos) << rest;
}

}  // namespace

// The web viewer's endpoint on 127.0.0.1 with the tests' fake cameras, for the browser tests:
// camera 0 "Street" shows a recorded frame, camera 1 "Mirror" another frame mirrored. It prints
// "port N" and then takes one command a line on standard input, answering each with "ok" (or
// "error ..."; "recording" answers with the state alone):
//   reference C W H FILE   writes what camera C shows at W x H as a binary PPM
//   motion C               the next motion check sees motion on camera C
//   recording C            prints "recording 0" or "recording 1"
//   advance MS             moves the log-in slow-down's clock on
//   stop, start            stops the endpoint; starts it again on the same port
//   quit
//
// Usage: viewer_test_server SETTINGS_FOLDER [moving]
// With "moving", camera 0 plays the first 100 recorded frames, one further at each picture taken.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "tests/support/virtual_clock.h"
#include "tests/web/fake_viewer_source.h"
#include "web/web_endpoint.h"

namespace {

bool WritePpm(const imaging::Picture& picture, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << picture.Width() << " " << picture.Height() << "\n255\n";
  for (std::size_t i = 0; i < picture.ByteCount(); i += 3) {
    const char rgb[3] = {static_cast<char>(picture.Bits()[i + 2]), static_cast<char>(picture.Bits()[i + 1]),
                         static_cast<char>(picture.Bits()[i])};
    out.write(rgb, 3);
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const bool moving = argc == 3 && std::string(argv[2]) == "moving";
  if (argc != 2 && !moving) {
    std::fputs("Usage: viewer_test_server SETTINGS_FOLDER [moving]\n", stderr);
    return 2;
  }
  webtest::FakeViewerSource source;
  source.SetPassword("s3cret pass");
  source.SetSite("Browser Test");
  std::vector<int> street = {1};
  for (int frame = 2; moving && frame <= 100; ++frame) street.push_back(frame);
  source.AddCamera("Street", street);
  source.SetMoving(0, moving);
  source.AddCamera("Mirror", {200}, true);
  if (!source.Expected(0, 176, 144) || !source.Expected(1, 176, 144)) {
    std::fputs("viewer_test_server: no test frames\n", stderr);
    return 3;
  }
  testsupport::VirtualClock clock;
  web::EndpointOptions options;
  options.address = platform::kLoopbackAddress;
  options.port = 0;
  options.folder = argv[1];
  options.clock = &clock;
  auto endpoint = std::make_unique<web::WebEndpoint>(source, options);
  std::string error;
  if (!endpoint->Start(error)) {
    std::fprintf(stderr, "viewer_test_server: %s\n", error.c_str());
    return 1;
  }
  options.port = endpoint->Port();
  std::cout << "port " << endpoint->Port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "quit") break;
    if (command == "reference") {
      int camera = 0;
      int width = 0;
      int height = 0;
      std::string path;
      words >> camera >> width >> height >> path;
      const auto picture = source.Expected(camera, width, height);
      if (!picture || !WritePpm(*picture, path)) {
        std::cout << "error no picture" << std::endl;
        continue;
      }
    } else if (command == "motion") {
      int camera = 0;
      words >> camera;
      source.ReportMotion(camera);
    } else if (command == "recording") {
      int camera = 0;
      words >> camera;
      std::cout << "recording " << (source.IsCameraRecording(camera) ? 1 : 0) << std::endl;
      continue;
    } else if (command == "advance") {
      std::uint32_t ms = 0;
      words >> ms;
      clock.AdvanceMs(ms);
    } else if (command == "stop") {
      endpoint->Stop();
    } else if (command == "start") {
      endpoint = std::make_unique<web::WebEndpoint>(source, options);
      if (!endpoint->Start(error)) {
        std::cout << "error " << error << std::endl;
        continue;
      }
    } else {
      std::cout << "error unknown command" << std::endl;
      continue;
    }
    std::cout << "ok" << std::endl;
  }
  endpoint->Stop();
  return 0;
}

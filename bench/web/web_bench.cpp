// Figures of the web viewer, measured in one process, each against its reference in the same run:
//   1. bytes per frame of one viewer at 320 × 240 against the /mjpeg stream of the same camera at
//      the same size and JPEG quality (goal: at most 0.25);
//   2. server CPU per frame of one viewer against one phone of the phone link, same camera, same
//      size, no pause between frames (goal: at most 1.1), in rounds of each in turn, so that a
//      load on the machine that comes and goes weighs on both alike: the median ratio.
// The camera replays the recorded frames; the viewer is a client on a thread of its own that
// acknowledges every frame record as it arrives, as the phone does.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_options.h"
#include "bench/cpu_time.h"
#include "bench/imaging/recorded_frames.h"
#include "bench/link/bench_phone.h"
#include "bench/link/bench_phone_server.h"
#include "bench/web/viewer_source_adapter.h"
#include "tests/support/replay_capture_device.h"
#include "link/wire_codec.h"
#include "platform/socket.h"
#include "tests/support/temp_folder.h"
#include "tests/web/web_client.h"
#include "web/web_endpoint.h"

namespace {

using bench::Clock;
using bench::ProcessCpuSeconds;
using bench::ThreadCpuSeconds;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kPictures = 400;
constexpr int kWarmUpFrames = 100;
// The viewer's JPEG quality: the phone's quality percent of the EncodingQuality, times 0.95.
constexpr int kStreamQuality = static_cast<int>(0.80 * 85 * 0.95);

struct Options {
  int frames = 1000;
  int parts = 150;
  int rounds = 5;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  return bench::ParseNumberOptions(
      argc, argv, {{"--frames", &options.frames}, {"--parts", &options.parts}, {"--rounds", &options.rounds}});
}

std::unique_ptr<CCaptureDevice> ReplayCamera() {
  auto camera = std::make_unique<CReplayCaptureDevice>(bench::ScaledFrames(kWidth, kHeight, kPictures));
  camera->Run(true);
  return camera;
}

// The CPU the process spent between two samples, less what the client's thread and the bench's
// main thread spent in it: the server's share.
struct CpuWindow {
  double process = 0;
  double client = 0;
  double main = 0;
};

double ServerSeconds(const CpuWindow& from, const CpuWindow& to) {
  return (to.process - from.process) - (to.client - from.client) - (to.main - from.main);
}

struct PhoneFigures {
  double cpuPerFrame = 0;
  bool ok = false;
};

PhoneFigures MeasurePhone(int frames) {
  bench::BenchPhoneServer server(1, 0);
  server.cameras.AddCamera(ReplayCamera());
  server.StartServer();
  phone::StreamParams params;  // 320 × 240, threshold 20 %, quality 80 %, step 4, one camera
  params.widthCode = kWidth / 8;
  params.heightCode = kHeight / 8;
  bench::BenchPhone phone(bench::BenchPhoneServer::PhoneId(0), server.StreamPort(), server.CommandPort(), params);
  std::atomic<int> seen{0};
  CpuWindow start;
  CpuWindow end;
  std::atomic<bool> done{false};
  phone.Start([&](Clock::time_point) {
    const int n = ++seen;
    if (n == kWarmUpFrames) start = {ProcessCpuSeconds(), ThreadCpuSeconds(), 0};
    if (n == kWarmUpFrames + frames) {
      end = {ProcessCpuSeconds(), ThreadCpuSeconds(), 0};
      done = true;
    }
  });
  const double mainBefore = ThreadCpuSeconds();
  while (!done && phone.Error().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double mainSpent = ThreadCpuSeconds() - mainBefore;
  phone.Stop();
  server.StopServer();
  PhoneFigures figures;
  if (!done) {
    std::fprintf(stderr, "web_bench: the phone: %s\n", phone.Error().c_str());
    return figures;
  }
  end.main = mainSpent;
  figures.cpuPerFrame = ServerSeconds(start, end) / frames;
  figures.ok = phone.DecodeFailures() == 0;
  return figures;
}

struct ViewerFigures {
  double cpuPerFrame = 0;
  double phoneCpuPerFrame = 0;
  double bytesPerFrame = 0;
  double mjpegBytesPerFrame = 0;
  bool ok = false;
};

// One viewer through the real endpoint: the records' bytes and the server's CPU per frame.
bool MeasureViewer(web::WebEndpoint& endpoint, int frames, ViewerFigures& figures) {
  webtest::WebClient client(endpoint.Port(), endpoint.Identity().caPem);
  const std::string cookie = client.LogIn("bench");
  webtest::ViewerClient viewer;
  if (cookie.empty() || !viewer.Connect(client, cookie, client.Origin())) return false;
  viewer.SendText(nlohmann::json{{"cmd", "stream"}, {"camera", 0}, {"width", kWidth}, {"height", kHeight},
                                 {"quality", 80}, {"threshold", 20}, {"step", 4}}
                      .dump());
  std::atomic<bool> ok{true};
  CpuWindow start;
  CpuWindow end;
  std::uint64_t bytes = 0;
  std::uint64_t records = 0;
  const double mainBefore = ThreadCpuSeconds();
  std::thread reader([&] {
    int seen = 0;
    bool referenced = false;
    while (seen < kWarmUpFrames + frames) {
      std::optional<webtest::Message> message = viewer.Read();
      if (!message) {
        ok = false;
        return;
      }
      if (message->text) continue;
      wire::BufferSource source({reinterpret_cast<const std::uint8_t*>(message->bytes.data()), message->bytes.size()});
      if (!referenced) {
        wire::ReferenceRecord reference;
        referenced = wire::ReadReferenceRecord(source, false, reference);
        continue;
      }
      wire::FrameRecord frame;
      if (!wire::ReadFrameRecord(source, false, frame)) {
        ok = false;
        return;
      }
      viewer.Acknowledge(frame.number);
      if (++seen == kWarmUpFrames) start = {ProcessCpuSeconds(), ThreadCpuSeconds(), 0};
      if (seen > kWarmUpFrames) {
        bytes += message->bytes.size();
        ++records;
      }
    }
    end = {ProcessCpuSeconds(), ThreadCpuSeconds(), 0};
  });
  reader.join();
  end.main = ThreadCpuSeconds() - mainBefore;
  viewer.Close();
  if (!ok || records == 0) return false;
  figures.cpuPerFrame = ServerSeconds(start, end) / frames;
  figures.bytesPerFrame = static_cast<double>(bytes) / static_cast<double>(records);
  return true;
}

// The /mjpeg stream of the same camera, at the same size and quality: bytes per part.
bool MeasureMjpeg(web::WebEndpoint& endpoint, int parts, ViewerFigures& figures) {
  webtest::WebClient client(endpoint.Port(), endpoint.Identity().caPem);
  const std::string cookie = client.LogIn("bench");
  webtest::StreamReader stream;
  const std::string target = "/mjpeg?camera=0&size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                             "&quality=" + std::to_string(kStreamQuality);
  if (!stream.Open(client, target, {{"Cookie", "orvelo_session=" + cookie}})) return false;
  const std::string boundary = "--orveloframe\r\n";
  // The bytes from the first part's boundary to the one after the last part counted.
  if (!stream.ReadUntil(boundary)) return false;
  const std::size_t first = stream.Received().find(boundary);
  std::size_t at = first;
  for (int i = 0; i < parts; ++i) {
    if (!stream.ReadUntil(boundary, at + 1, 20000)) return false;
    at = stream.Received().find(boundary, at + 1);
  }
  figures.mjpegBytesPerFrame = static_cast<double>(at - first) / parts;
  return true;
}

// Rounds of one viewer and one phone in turn; the bytes and the MJPEG stream once.
bool MeasureAll(const Options& options, ViewerFigures& web, std::vector<double>& ratios) {
  CameraTable cameras;
  cameras.AddCamera(ReplayCamera());
  bench::CameraTableSource source(cameras);
  testsupport::TempFolder folder;
  web::EndpointOptions endpointOptions;
  endpointOptions.address = platform::kLoopbackAddress;
  endpointOptions.port = 0;
  endpointOptions.folder = folder.Path().string();
  web::WebEndpoint endpoint(source, endpointOptions);
  std::string error;
  if (!endpoint.Start(error)) {
    std::fprintf(stderr, "web_bench: %s\n", error.c_str());
    return false;
  }
  bool ok = MeasureMjpeg(endpoint, options.parts, web);
  double viewerCpu = 0;
  double phoneCpu = 0;
  for (int round = 0; ok && round < options.rounds; ++round) {
    ViewerFigures viewer;
    const PhoneFigures phone = MeasurePhone(options.frames);
    ok = MeasureViewer(endpoint, options.frames, viewer) && phone.ok;
    if (!ok) break;
    web.bytesPerFrame = viewer.bytesPerFrame;
    viewerCpu += viewer.cpuPerFrame;
    phoneCpu += phone.cpuPerFrame;
    ratios.push_back(viewer.cpuPerFrame / phone.cpuPerFrame);
  }
  endpoint.Stop();
  web.cpuPerFrame = viewerCpu / options.rounds;
  web.phoneCpuPerFrame = phoneCpu / options.rounds;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: web_bench [--frames N] [--parts N] [--rounds N]\n");
    return 2;
  }
  if (bench::ScaledFrames(kWidth, kHeight, 1).empty()) {
    std::fprintf(stderr, "web_bench: no recorded frames in %s/vtest\n", ORVELO_TEST_DATA_DIR);
    return 1;
  }
  ViewerFigures web;
  std::vector<double> ratios;
  if (!MeasureAll(options, web, ratios)) {
    std::fprintf(stderr, "web_bench: a measurement failed\n");
    return 1;
  }
  const double bytesRatio = web.bytesPerFrame / web.mjpegBytesPerFrame;
  std::sort(ratios.begin(), ratios.end());
  const double cpuRatio = ratios[ratios.size() / 2];
  std::printf("one viewer, %dx%d, quality 80 %% of EncodingQuality 85 (JPEG quality %d), threshold 20 %%, step 4:\n",
              kWidth, kHeight, kStreamQuality);
  std::printf("  bytes per frame: viewer %.0f (%d frame records after %d of warm-up), /mjpeg %.0f (%d parts)\n",
              web.bytesPerFrame, options.frames, kWarmUpFrames, web.mjpegBytesPerFrame, options.parts);
  std::printf("  ratio %.3f (goal <= 0.25: %s)\n", bytesRatio, bytesRatio <= 0.25 ? "met" : "missed");
  std::printf("  server CPU per frame, %d rounds of %d frames: viewer %.1f us, phone %.1f us (means)\n",
              options.rounds, options.frames, web.cpuPerFrame * 1e6, web.phoneCpuPerFrame * 1e6);
  std::printf("  ratio: median %.2f, lowest %.2f, highest %.2f (goal <= 1.1: %s)\n", cpuRatio, ratios.front(),
              ratios.back(), cpuRatio <= 1.1 ? "met" : "missed");
  return 0;
}

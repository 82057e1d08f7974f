// What hostile network cameras cost: the decompression bomb's refusal against a plain camera
// picture's decode and against the bomb decoded without limits (interleaved rounds,
// --rounds=N, default 5), then the floods: a network camera asked for a picture 25 times a
// second for --flood-seconds=N (default 30) by each kind of camera, orvelo-ipcam's in this
// process, with the memory the process holds and the CPU the camera's fetch thread spends.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <turbojpeg.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/capture/thread_cpu.h"
#include "bench/imaging/ratio_reporter.h"
#include "capture/ip_capture_device.h"
#include "imaging/jpeg.h"
#include "tools/ipcam/crafted_jpegs.h"
#include "tools/ipcam/ipcam_service.h"
#include "tools/ipcam/picture_source.h"
#include "ui/dialog.h"
#include "ui/scripted_renderer.h"

namespace {


std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const std::string& Bomb() {
  static const std::string bomb = ipcam::GreyJpeg(8192, 8192, ipcam::GreyCoding::kProgressiveArithmetic);
  return bomb;
}

// A 640 × 480 picture of the camera simulator's scene, as a camera sends it.
const std::string& Plain() {
  static const std::string plain = [] {
    auto scene = imaging::Picture::Create(640, 480);
    ipcam::DrawTestScene(*scene, 0);
    imaging::JpegCompressor compressor;
    const auto jpeg = compressor.Compress(*scene, 80);
    return std::string(jpeg.begin(), jpeg.end());
  }();
  return plain;
}

// The camera's decode of the bomb; `pictures` says how many of the tries gave one (none: refused).
void DecodeBomb(benchmark::State& state) {
  std::int64_t pictures = 0;
  for (auto _ : state) {
    auto picture = imaging::DecodeJpegReduced(Bytes(Bomb()), 320, 240);
    if (picture) ++pictures;
    benchmark::DoNotOptimize(picture);
  }
  state.counters["pictures"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kAvgIterations);
}

void DecodePlain(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(imaging::DecodeJpegReduced(Bytes(Plain()), 320, 240));
}

// What the bomb cost before: TurboJPEG decodes it at 1/8, the reduction a 320 × 240 picture asks.
void BareBomb(benchmark::State& state) {
  tjhandle handle = tjInitDecompress();
  std::vector<unsigned char> out(1024 * 1024 * 3);
  for (auto _ : state) {
    tjDecompress2(handle, reinterpret_cast<const unsigned char*>(Bomb().data()), Bomb().size(), out.data(), 1024, 0,
                  1024, TJPF_BGR, 0);
  }
  tjDestroy(handle);
}

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

struct Flood {
  const char* name;
  std::function<void(ipcam::IpCamOptions&)> kind;
};

struct FloodFigures {
  int requests = 0;
  int pictures = 0;
  long residentStartKb = 0;
  long residentEndKb = 0;
  double cpuMsPerRequest = 0;
};

constexpr auto kRequestPeriod = std::chrono::milliseconds(40);
constexpr auto kWarmUp = std::chrono::seconds(2);

FloodFigures RunFlood(const Flood& flood, int seconds) {
  ipcam::IpCamOptions options;
  options.width = 640;
  options.height = 480;
  flood.kind(options);
  ipcam::IpCamService service(options, nullptr);
  FloodFigures figures;
  if (!service.Start().empty()) return figures;
  IPCameraSettings settings;
  settings.server = "127.0.0.1";
  settings.port = service.Port();
  settings.loginURL = "/login.cgi?$login_un=%s&$login_pw=%s&pda=1";
  settings.imageURL = "/showimg_pda.cgi?cam=1";
  ui::ScriptedRenderer screen;
  ui::Dialog window(102);
  screen.Start(window);
  CIPCaptureDevice camera(settings);
  camera.Start(&window, 1301);
  if (!camera.Frames()->WaitSettled(CIPCaptureDevice::kRequestTimeoutMs * 2) || !camera.Reachable()) return figures;
  camera.Run(false);  // its reader alone asks for pictures
  const std::shared_ptr<FrameStore> store = camera.Frames();
  // A reader that wants a picture every period: the camera's fetch thread asks for one as often.
  const FrameWatch reader(store, 320, 240, static_cast<std::uint32_t>(kRequestPeriod.count()));
  std::this_thread::sleep_for(kWarmUp);
  const pid_t fetcher = bench::ThreadNamed(CIPCaptureDevice::kFetchThreadName);
  figures.residentStartKb = ResidentKb();
  const std::uint64_t requestsBefore = camera.RequestsMade();
  const std::uint64_t picturesBefore = store->Latest().sequence;
  const std::int64_t cpuBefore = bench::ThreadCpuNs(fetcher);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  figures.requests = static_cast<int>(camera.RequestsMade() - requestsBefore);
  figures.pictures = static_cast<int>(store->Latest().sequence - picturesBefore);
  figures.cpuMsPerRequest =
      figures.requests > 0 ? static_cast<double>(bench::ThreadCpuNs(fetcher) - cpuBefore) / 1e6 / figures.requests : 0;
  figures.residentEndKb = ResidentKb();
  return figures;
}

int TakeSeconds(int& argc, char** argv, int fallback) {
  constexpr const char* kOption = "--flood-seconds=";
  int seconds = fallback;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kOption, std::strlen(kOption)) == 0) {
      seconds = std::atoi(argv[i] + std::strlen(kOption));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = TakeSeconds(argc, argv, 30);
  const int rounds = bench::TakeRounds(argc, argv, 5);
  benchmark::Initialize(&argc, argv);
  if (Bomb().size() == 0 || Plain().size() == 0) {
    std::fprintf(stderr, "hostile_camera_bench: cannot make the pictures\n");
    return 1;
  }
  std::printf("decompression bomb: %zu bytes, 8192x8192 progressive, arithmetic-coded\n", Bomb().size());
  benchmark::RegisterBenchmark("DecodeBomb/8192x8192->320x240", DecodeBomb);
  benchmark::RegisterBenchmark("DecodePlain/640x480->320x240", DecodePlain);
  benchmark::RegisterBenchmark("BareBomb/8192x8192->1024x1024", BareBomb)->Unit(benchmark::kMillisecond);
  bench::RunInterleavedRatios({{"DecodeBomb/8192x8192->320x240", "DecodePlain/640x480->320x240", 0},
                               {"BareBomb/8192x8192->1024x1024", "DecodePlain/640x480->320x240", 0}},
                              rounds);
  benchmark::Shutdown();
  if (seconds <= 0) return 0;

  const Flood floods[] = {
      {"normal camera", [](ipcam::IpCamOptions&) {}},
      {"50 new small cookies a reply", [](ipcam::IpCamOptions& o) { o.floodCookies = 50; }},
      {"6 new 4000-byte cookies a reply", [](ipcam::IpCamOptions& o) { o.floodCookies = 6, o.cookieBytes = 4000; }},
      {"reply heads of 40 KB", [](ipcam::IpCamOptions& o) { o.headerBytes = 40000; }},
  };
  std::printf("\nA picture asked 25 times a second for %d s after %lld s of warm-up:\n", seconds,
              static_cast<long long>(kWarmUp.count()));
  std::printf("%-34s %9s %9s %11s %11s %9s %11s\n", "camera", "requests", "pictures", "RSS start", "RSS end",
              "growth", "CPU/request");
  double normalCpu = 0;
  for (const Flood& flood : floods) {
    const FloodFigures f = RunFlood(flood, seconds);
    if (normalCpu == 0) normalCpu = f.cpuMsPerRequest;
    std::printf("%-34s %9d %9d %8ld kB %8ld kB %6ld kB %7.3f ms (%.2fx)\n", flood.name, f.requests, f.pictures,
                f.residentStartKb, f.residentEndKb, f.residentEndKb - f.residentStartKb, f.cpuMsPerRequest,
                normalCpu > 0 ? f.cpuMsPerRequest / normalCpu : 0.0);
    std::fflush(stdout);
  }
  return 0;
}

// A network camera's picture against the bare work it stands for: an orvelo-ipcam camera on
// loopback serves JPEG pictures, CIPCaptureDevice's fetch thread fetches and decodes each, and a
// reader takes it at 320 × 240. The
// reference decodes the same JPEG whole with TurboJPEG and reduces it with our scaler; the
// reduced decode alone shows what decoding at 1/2 (1/4, 1/8) in the DCT gains. Ratios are the
// medians over interleaved rounds (--rounds=N, default 5).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

#include "bench/capture/thread_cpu.h"
#include "bench/imaging/ratio_reporter.h"
#include "bench/imaging/recorded_frames.h"
#include "capture/ip_capture_device.h"
#include "imaging/jpeg.h"
#include "imaging/thumbnail.h"
#include "platform/http.h"
#include "tools/ipcam/ipcam_service.h"
#include "ui/dialog.h"
#include "ui/scripted_renderer.h"

namespace {

using imaging::Picture;

constexpr int kPictures = 20;
constexpr int kQuality = 80;
constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Source {
  int width, height;
  std::string Name() const {
    return std::to_string(width) + "x" + std::to_string(height) + "->" + std::to_string(kWidth) + "x" +
           std::to_string(kHeight);
  }
};

// A camera serving recorded frames as JPEG pictures of one size, one folder of files each.
class ServedCamera {
 public:
  explicit ServedCamera(Source source) {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvelo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
    imaging::JpegCompressor compressor;
    for (int i = 0; i < kPictures; ++i) {
      const auto& frame = *bench::RecordedFrames(kPictures)[static_cast<std::size_t>(i)];
      const auto scaled = imaging::Thumbnail(frame, source.width, source.height);
      const auto bytes = compressor.Compress(*scaled, kQuality);
      jpegs_.emplace_back(bytes.begin(), bytes.end());
      char name[16];
      std::snprintf(name, sizeof name, "%04d.jpg", i + 1);
      std::ofstream(folder_ / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(jpegs_.back().data()), static_cast<std::streamsize>(bytes.size()));
    }
    ipcam::IpCamOptions options;
    options.folder = folder_;
    options.fps = 0;
    service_ = std::make_unique<ipcam::IpCamService>(options, nullptr);
    error_ = service_->Start();
  }
  ~ServedCamera() {
    service_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& Error() const { return error_; }
  IPCameraSettings Settings() const {
    return {"127.0.0.1", service_->Port(), "", "", "/login.cgi", "/showimg_pda.cgi?cam=1"};
  }
  const std::vector<std::vector<std::uint8_t>>& Jpegs() const { return jpegs_; }

 private:
  std::filesystem::path folder_;
  std::vector<std::vector<std::uint8_t>> jpegs_;
  std::unique_ptr<ipcam::IpCamService> service_;
  std::string error_;
};

double ThreadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

ServedCamera& CameraOf(Source source) {
  static std::map<std::pair<int, int>, std::unique_ptr<ServedCamera>> cameras;
  auto& camera = cameras[{source.width, source.height}];
  if (!camera) camera = std::make_unique<ServedCamera>(source);
  return *camera;
}

// The camera's own work for one picture of a reader at 320 × 240: its fetch thread asks for the
// next (at 30 a second, the most a reader is given), decodes it for that size and publishes it;
// the reader takes its scaled copy. The time of an iteration is the CPU both threads spent.
void CameraPicture(benchmark::State& state, Source source) {
  ServedCamera& served = CameraOf(source);
  ui::ScriptedRenderer screen;
  ui::Dialog window(102);
  screen.Start(window);
  CIPCaptureDevice camera(served.Settings());
  camera.Start(&window, 1301);
  if (!camera.Frames()->WaitSettled(CIPCaptureDevice::kRequestTimeoutMs * 2) || !camera.Reachable()) {
    state.SkipWithError("the camera does not answer");
    return;
  }
  camera.Run(false);  // no preview: a reader alone
  const std::shared_ptr<FrameStore> store = camera.Frames();
  const FrameWatch reader(store, kWidth, kHeight, FrameStore::kShortestIntervalMs);
  std::uint64_t seen = store->Latest().sequence;
  pid_t fetcher = 0;
  for (int wait = 0; wait < 1000 && fetcher == 0; ++wait) {
    fetcher = bench::ThreadNamed(CIPCaptureDevice::kFetchThreadName);
    if (fetcher == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::int64_t fetcherBefore = bench::ThreadCpuNs(fetcher);
  for (auto _ : state) {
    if (!store->WaitForNewer(seen, 5000)) {
      state.SkipWithError("no picture");
      break;
    }
    const double readerBefore = ThreadCpuSeconds();
    const FrameStore::Frame frame = store->Latest();
    seen = frame.sequence;
    benchmark::DoNotOptimize(store->Scaled(frame, kWidth, kHeight));
    const std::int64_t fetcherNow = bench::ThreadCpuNs(fetcher);
    state.SetIterationTime(static_cast<double>(fetcherNow - fetcherBefore) / 1e9 + ThreadCpuSeconds() - readerBefore);
    fetcherBefore = fetcherNow;
  }
}

void Fetch(benchmark::State& state, Source source) {
  ServedCamera& served = CameraOf(source);
  platform::HttpClient client("ip_camera_bench");
  const std::string url = "http://127.0.0.1:" + std::to_string(served.Settings().port) + "/showimg_pda.cgi?cam=1";
  for (auto _ : state) {
    const auto reply = client.Get(url);
    if (!reply.Ok()) {
      state.SkipWithError("no reply");
      break;
    }
  }
}

// TurboJPEG's plain full decode into a picture made once, then our reduction.
void BareDecodeAndScale(benchmark::State& state, Source source) {
  const auto& jpegs = CameraOf(source).Jpegs();
  tjhandle handle = tjInitDecompress();
  auto full = Picture::Create(source.width, source.height);
  std::size_t i = 0;
  for (auto _ : state) {
    const auto& jpeg = jpegs[i];
    tjDecompress2(handle, jpeg.data(), jpeg.size(), full->Bits(), source.width, 0, source.height, TJPF_BGR, 0);
    benchmark::DoNotOptimize(imaging::Thumbnail(*full, kWidth, kHeight));
    i = (i + 1) % jpegs.size();
  }
  tjDestroy(handle);
}

void ReducedDecodeAndScale(benchmark::State& state, Source source) {
  const auto& jpegs = CameraOf(source).Jpegs();
  std::size_t i = 0;
  for (auto _ : state) {
    auto picture = imaging::DecodeJpegReduced(jpegs[i], kWidth, kHeight);
    if (picture->Width() != kWidth || picture->Height() != kHeight) {
      picture = imaging::Thumbnail(*picture, kWidth, kHeight);
    }
    benchmark::DoNotOptimize(picture);
    i = (i + 1) % jpegs.size();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (bench::RecordedFrames(kPictures).size() < kPictures) {
    std::fprintf(stderr, "The recorded frames are missing from %s/vtest\n", ORVELO_TEST_DATA_DIR);
    return 1;
  }
  std::vector<bench::Ratio> ratios;
  for (const Source source : {Source{640, 480}, Source{768, 576}}) {
    if (const std::string& error = CameraOf(source).Error(); !error.empty()) {
      std::fprintf(stderr, "ip_camera_bench: %s\n", error.c_str());
      return 1;
    }
    const std::string name = source.Name();
    // One picture per iteration on every side, the pictures taken in turn.
    benchmark::RegisterBenchmark(("IPCamera/Picture/" + name).c_str(), CameraPicture, source)->UseManualTime();
    benchmark::RegisterBenchmark(("IPCamera/HttpFetch/" + name).c_str(), Fetch, source);
    benchmark::RegisterBenchmark(("BareDecodeAndScale/" + name).c_str(), BareDecodeAndScale, source);
    benchmark::RegisterBenchmark(("ReducedDecodeAndScale/" + name).c_str(), ReducedDecodeAndScale, source);
    ratios.push_back({"IPCamera/Picture/" + name, "BareDecodeAndScale/" + name, 0});
    ratios.push_back({"IPCamera/HttpFetch/" + name, "BareDecodeAndScale/" + name, 0});
    ratios.push_back({"ReducedDecodeAndScale/" + name, "BareDecodeAndScale/" + name, 0});
  }
  const int rounds = bench::TakeRounds(argc, argv, 5);
  benchmark::Initialize(&argc, argv);
  bench::RunInterleavedRatios(ratios, rounds);
  benchmark::Shutdown();
  return 0;
}

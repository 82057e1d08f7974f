// The CPU a local camera's capture thread takes: a scripted device delivers YUYV 640 × 480 at
// 30 frames a second, converted to BGR24 by libv4lconvert in the call that dequeues each frame
// (where libv4l2 converts for a real device); the thread copies the frame for GetFrame and
// draws the preview. The reference is the conversion alone at the same rate on a plain thread,
// in the same run, interleaved with the measured runs. Also counts the allocations made per
// frame once streaming.
#include <linux/videodev2.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "bench/imaging/recorded_frames.h"
#include "capture/ds_capture_device.h"
#include "capture/frame_converter.h"
#include "resources/resource_ids.h"
#include "tests/support/scripted_video_devices.h"
#include "ui/scripted_renderer.h"

namespace {

std::atomic<long> g_allocations{0};

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kFramesPerSecond = 30;
constexpr int kRepetitions = 5;
constexpr auto kRunTime = std::chrono::seconds(3);
constexpr auto kSettle = std::chrono::milliseconds(500);

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU share of one core while `run` lasts; the calling thread only sleeps meanwhile.
template <typename F>
double CoreShare(F&& run) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu = ProcessCpuSeconds();
  run();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return (ProcessCpuSeconds() - cpu) / wall;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The reference: the same conversion at the same rate, nothing else.
void ConvertAlone(std::chrono::steady_clock::duration length) {
  FrameConverter converter;
  const v4l2_pix_format source = PackedFormat(kWidth, kHeight, V4L2_PIX_FMT_YUYV);
  const v4l2_pix_format target = PackedFormat(kWidth, kHeight, V4L2_PIX_FMT_BGR24);
  std::vector<std::uint8_t> yuyv(source.sizeimage), bgr(target.sizeimage);
  for (std::size_t i = 0; i < yuyv.size(); ++i) yuyv[i] = static_cast<std::uint8_t>(i * 7);
  std::thread worker([&] {
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0;; ++frame) {
      const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(frame / kFramesPerSecond));
      if (due - start >= length) break;
      std::this_thread::sleep_until(due);
      converter.Convert(source, target, yuyv.data(), yuyv.size(), bgr.data(), bgr.size());
    }
  });
  worker.join();
}

}  // namespace

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main() {
  ui::ScriptedRenderer renderer;
  ui::Dialog window(resources::IDD_MAIN_WINDOW);
  window.Create();

  ScriptedVideoDevices devices;
  ScriptedVideoDevices::Device device;
  device.node.card = "Scripted YUYV camera";
  device.node.busInfo = "bench";
  device.node.deviceCaps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  device.ownFormat = V4L2_PIX_FMT_YUYV;
  device.framesPerSecond = kFramesPerSecond;
  for (auto& frame : bench::ScaledFrames(kWidth, kHeight, 30)) device.pictures.push_back(std::move(frame));
  std::printf("frames: %s\n", device.pictures.empty() ? "moving test pattern" : "30 recorded frames");
  devices.AddDevice(std::move(device));
  std::vector<VideoNode> nodes;
  devices.Enumerate(nodes);

  CDSCaptureDevice camera(devices);
  if (camera.BuildGraph(nodes.at(0), 0, &window, 1301) != S_OK) {
    std::fprintf(stderr, "the scripted camera did not start\n");
    return 1;
  }
  camera.Run(false);

  std::vector<double> measured, reference, ratios, rates, allocationsPerFrame;
  for (int rep = 0; rep < kRepetitions; ++rep) {
    camera.Run(true);
    std::this_thread::sleep_for(kSettle);
    const int framesBefore = devices.FramesDequeued(0);
    const long allocationsBefore = g_allocations.load();
    const double share = CoreShare([] { std::this_thread::sleep_for(kRunTime); });
    const int frames = devices.FramesDequeued(0) - framesBefore;
    const long allocations = g_allocations.load() - allocationsBefore;
    camera.Run(false);
    const double bare = CoreShare([] { ConvertAlone(kRunTime); });
    measured.push_back(share);
    reference.push_back(bare);
    ratios.push_back(share / bare);
    rates.push_back(frames / std::chrono::duration<double>(kRunTime).count());
    allocationsPerFrame.push_back(frames > 0 ? static_cast<double>(allocations) / frames : -1);
    std::printf("run %d: capture thread %.2f %% of a core, conversion alone %.2f %%, %d frames, %ld allocations\n",
                rep + 1, share * 100, bare * 100, frames, allocations);
  }
  camera.Close();
  std::printf("\nlocal capture %dx%d at %.0f fps, YUYV through libv4lconvert, median of %d interleaved runs:\n",
              kWidth, kHeight, kFramesPerSecond, kRepetitions);
  std::printf("  capture thread: %.2f %% of one core (goal < 5 %%)\n", Median(measured) * 100);
  std::printf("  conversion alone: %.2f %% of one core\n", Median(reference) * 100);
  std::printf("  capture / conversion alone: %.2f\n", Median(ratios));
  std::printf("  frames dequeued per second: %.1f\n", Median(rates));
  std::printf("  allocations per frame while streaming: %.3f\n", Median(allocationsPerFrame));
  return 0;
}
